#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hintarium {

// The journal of a swap, in the base folder while the swap runs.
inline constexpr const char kSwapJournalName[] = "hintarium-update.journal";

// One swap of a checked working copy into its base folder.
struct SwapPlan {
  std::string folder;   // the base folder, ending with "/"
  std::string working;  // the working folder (file names only inside), ending with "/"
  std::string backup;   // the backup folder to make, ending with "/"; must not exist
  std::vector<std::string> old_files;  // names of the base's files in `folder`
  std::vector<std::string> new_files;  // names of the working copy's files in `working`
  bool keep_backup = true;  // false: the old files are deleted once the new ones are in place
};

// Called before every step that changes the file system, with the step's name ("journal",
// "backup folder", "move old cheat.mti", "move new cheat.mti", "delete old files", "remove
// working folder", "remove journal"). Tests throw from it to stop a swap as a kill would.
using SwapStepHook = std::function<void(const std::string& step)>;

// Swaps the working copy in: writes the journal (synced), moves the old files into the backup
// folder, the working copy's files into their place, syncs the folders, deletes the old files
// unless kept, removes the working folder and the journal. Throws on the first failure and
// leaves the journal for RecoverSwap, which the caller runs at once.
void SwapInWorkingCopy(const SwapPlan& plan, const SwapStepHook& before_step = {});

// What RecoverSwap found in a base folder.
enum class SwapRecovery {
  kNothing,             // no journal and no working copy
  kCompleted,           // a swap had begun to move the new files in; it was completed
  kRolledBack,          // a swap stopped before any new file was moved; the old files are back
  kWorkingCopyRemoved,  // an update stopped before its swap; its working copy was removed
};

// Completes or rolls back a swap left by a stopped update in `folder`, and removes a working
// copy left without a journal. The base's own files are never touched without a journal.
// Throws when the journal can't be read or a rename fails; the journal then stays.
SwapRecovery RecoverSwap(const std::string& folder);

// What the recovery means, for the user: "an interrupted update of the base was completed".
std::string RecoveryText(SwapRecovery recovery);

}  // namespace hintarium
