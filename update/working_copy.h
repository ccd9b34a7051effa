#pragma once

#include <string>
#include <vector>

namespace hintarium {

// The folder, inside a base folder, that holds the working copy of the base while an update
// runs on it; same file system as the base, so that the swap is renames only.
inline constexpr const char kWorkingFolderName[] = "hintarium-update-work";

// The working folder of the base in `folder` (ending with "/"): folder + kWorkingFolderName + "/".
std::string WorkingFolderOf(const std::string& folder);

// Copies the files `paths` (files of the base in `folder`) into a new, empty working folder and
// returns it. The copy is not synced here: nothing of it counts until the update has synced the
// whole working copy, just before the swap. A working folder left by
// an earlier run is removed first. Throws with the system's message (a folder that can't be
// written, a full disk); the working folder is then removed again.
std::string MakeWorkingCopy(const std::string& folder, const std::vector<std::string>& paths);

// Removes the working folder of the base in `folder` and everything in it; true when there was one.
bool RemoveWorkingCopy(const std::string& folder);

// The names of the files in `working` (a folder ending with "/"), sorted.
std::vector<std::string> FileNamesIn(const std::string& working);

}  // namespace hintarium
