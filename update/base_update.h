#pragma once

#include <functional>
#include <string>

#include "data/exception.h"
#include "update/base_swap.h"
#include "update/base_tables.h"
#include "update/installed_base.h"
#include "update/progress_bar.h"

namespace hintarium {

// The steps of the update of one base, in their order.
enum class BaseUpdateStep { kCopy, kTest, kTransfer, kCheck, kSync, kSwap };

// "copying the base into its working copy", "testing the base", ...
std::string StepText(BaseUpdateStep step);

// How one base is updated.
struct BaseUpdateOptions {
  bool keep_backup = true;  // the setting BackupBeforeUpdate
  int backups_kept = 3;     // the setting BackupsKept
  double now = 0;           // local time (day number) for the backup folder's name
  SwapStepHook swap_hook;   // tests: called before each step of the swap
};

// An update of one base that stopped: the base is as it was before. The message names the
// step, the table (when one is known) and the engine's or system's words, followed by what
// it means for the user; paths are those of the base, not of its working copy.
class BaseUpdateError : public Exception {
 public:
  BaseUpdateError(const std::string& message, BaseUpdateStep step, std::string table)
      : Exception(message), step_(step), table_(std::move(table)) {}
  BaseUpdateStep Step() const { return step_; }
  const std::string& Table() const { return table_; }

 private:
  BaseUpdateStep step_;
  std::string table_;
};

// The base's files are not in its folder (or the folder is gone): nothing to update.
class BaseNotFound : public Exception {
 public:
  using Exception::Exception;
};

// What became of one base.
struct BaseUpdateResult {
  bool refused = false;  // `may_transfer` said no; nothing was changed
  std::string backup;    // the backup folder of the old files, "" when they were deleted
};

// Updates the base all or nothing: copies its files into a working folder beside them (synced),
// runs the base test and the transfer on the copy, closes it and checks every table written,
// syncs, then swaps it in under a journal (base_swap.h); the old files become the backup
// folder, or are deleted without `keep_backup`; backups beyond `backups_kept` are pruned.
// `may_transfer` runs after the base test (the running-copy check). Throws BaseNotFound or
// BaseUpdateError; the base is then untouched and its working copy removed.
BaseUpdateResult UpdateBaseOnWorkingCopy(BaseTables& tables, const InstalledBase& base,
                                         ProgressBar& progress, const BaseUpdateOptions& options,
                                         const std::function<bool()>& may_transfer = {});

}  // namespace hintarium
