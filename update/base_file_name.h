#pragma once

#include <string>

namespace hintarium {

// The path of the file `name` in `folder` (a folder ending with "/", or "" for the current
// folder), matched without regard to letter case as the bases' home system matches names: an
// existing entry whose name differs only in case is preferred; otherwise folder + name. Two
// entries that differ only in case raise an Exception naming both.
std::string BaseFileName(const std::string& folder, const std::string& name);

}  // namespace hintarium
