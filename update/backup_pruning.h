#pragma once

#include <string>
#include <vector>

namespace hintarium {

// Whether `name` is the name of a backup folder an update made: "backup-YYYY-MM-DD-HHMMSS",
// possibly followed by "-2", "-3"...
bool IsBackupFolderName(const std::string& name);

// Removes the oldest backup folders in the base folder `folder` (ending with "/") so that the
// newest `keep` remain (by the time in their names, then the number after it). Other folders
// and files are never touched. Returns the folders removed. Throws when one can't be removed.
std::vector<std::string> PruneBackups(const std::string& folder, int keep);

}  // namespace hintarium
