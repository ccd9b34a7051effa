#pragma once

#include <string>
#include <vector>

#include "update/base_version.h"

namespace hintarium {

// The files that make up the base of `version` in `folder`: every file of the table families
// "cheat", "new" (2001) or "cheat", "walk", "konsole" (2002), or the database "hintarium.edb"
// with its further part files "hintarium.edb1", ...;
// names matched without regard to letter case. Paths, sorted.
std::vector<std::string> BaseFiles(BaseVersion version, const std::string& folder);

// A backup folder name beside the base's files that is not taken: folder +
// "backup-YYYY-MM-DD-HHMMSS" after the local time `now` (a day number), with "-2", "-3"...
// when that name is taken; ends with "/". Nothing is made.
std::string NewBackupFolderName(const std::string& folder, double now);

// Copies the base's files into a new folder beside them, "backup-YYYY-MM-DD-HHMMSS" after the
// local time `now` (a day number), with "-2", "-3"... when that name is taken. Returns the new
// folder, ending with "/". Throws when a file cannot be copied; the new folder is then removed.
std::string BackupBase(BaseVersion version, const std::string& folder, double now);

}  // namespace hintarium
