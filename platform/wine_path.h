#pragma once

#include <string>

namespace hintarium {

// Maps a Windows drive path such as "C:\Games\Base2004\" (Windows-1252) to the native path
// behind the Wine prefix's drive link "<prefix>/dosdevices/c:", as UTF-8 with "/" separators.
// A trailing separator is kept, so file names can be appended. Each name matches an existing
// folder entry without regard to case, as Wine does. A path without a drive letter, or whose
// drive has no link, comes back unchanged (as UTF-8).
std::string MapWinePath(const std::string& prefix, const std::string& windows_path);

}  // namespace hintarium
