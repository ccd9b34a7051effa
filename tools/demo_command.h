#pragma once

#include <filesystem>

namespace hintarium::tool {

// Lays out a demo set-up in DIR as a user might have it: a 2001 and a 2002 v2 base of .mti
// tables and a 2004 base (an encrypted "hintarium.edb") with some thousands of invented cheats
// (some with the issue's titles, older or newer), a registry file naming them and a settings file
// that points the program at that registry file. `issue_folder` holds the issue tables whose titles
// the bases share.
void PrepareDemo(const std::filesystem::path& dir, const std::filesystem::path& issue_folder);

}  // namespace hintarium::tool
