#pragma once

#include <string>
#include <vector>

#include "data/exception.h"
#include "platform/process_control.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window_finder.h"
#include "update/base_tables.h"
#include "update/base_version.h"
#include "update/progress_bar.h"

namespace hintarium {

// Where an update run was started.
enum class UpdateEntry {
  kDirectUpdate,  // the start dialog's Direct Update button; the program ends afterwards
  kUpdateButton,  // the Update button on the viewer's update page
};

// Why a run passed a version by.
enum class SkipReason {
  kNotInstalled,  // the registry names no base of the version
  kNotFound,      // the registry names a folder that no longer exists or holds no base
  kNotUpdated,    // the base is there but could not be updated (not writable, damaged, no space)
};

// What a run needs from the window it was started from. The start dialog, the viewer and the
// command-line tool each provide one.
class UpdateRunUi {
 public:
  virtual ~UpdateRunUi() = default;

  // The bar the transfer passes drive.
  virtual ProgressBar& RunProgressBar() = 0;
  virtual void SetWaitCursor() = 0;
  virtual void RestoreCursor() = 0;
  // Direct Update: the start dialog's bar is hidden until a run starts.
  virtual void ShowProgressBar() = 0;
  // The work-process line shows the folder of the base being handled.
  virtual void SetWorkProcessLine(const std::string& folder) = 0;
  // A message box with the application title as caption and an OK button; returns when closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // The run's last message when a base that is there could not be updated: the windows show
  // it in the error box.
  virtual void ShowNotUpdated(const std::string& text) { ShowMessage(text); }
  // Closes the window the run was started from, which ends the program.
  virtual void CloseEntryWindow() = 0;
  // Update only: shows " Succsessful " under the installed list and the check mark of the
  // version's row (InstalledListRow), and repaints the list at once.
  virtual void ShowBaseUpdated(BaseVersion version) = 0;

  // Told of every version passed by; the windows show nothing here (the bases not updated are
  // listed in the run's last message).
  virtual void BaseSkipped(BaseVersion /*version*/, SkipReason /*reason*/,
                           const std::string& /*why*/) {}
  // Told once, before the first base, of the issue records no base receives (their title is
  // empty), as "news.mti record 3 (no title)".
  virtual void IssueRecordsLeftOut(const std::vector<std::string>& /*records*/) {}
  // Told of every base the issue was carried into; `backup` is "" when no copy was made.
  virtual void BaseTransferred(BaseVersion /*version*/, const std::string& /*folder*/,
                               const std::string& /*backup*/) {}
};

// The services a run uses.
struct UpdateRunServices {
  const Registry& registry;
  ProcessControl& processes;
  const WindowFinder& windows;
  Shell& shell;
  BaseTables& tables;
};

struct UpdateRunOptions {
  // Keep each base's files from before the update in a backup folder (the setting
  // BackupBeforeUpdate); without it they are deleted once the updated files are in place.
  bool backup_before_update = true;
  // The newest backup folders of a base that are kept (the setting BackupsKept).
  int backups_kept = 3;
};

// How a run ended.
enum class UpdateRunEnd {
  kCompleted,  // every version was handled or passed by
  kRefused,    // a running copy of an .edb base program stopped the run; the entry window closed
};

// An error that stopped the whole run before any base was touched (a damaged issue table).
// The backup folder is always "" now: a base whose update fails is left as it was and listed
// at the end of the run instead.
class UpdateTransferError : public Exception {
 public:
  UpdateTransferError(const std::string& message, std::string backup_folder)
      : Exception(message), backup_folder_(std::move(backup_folder)) {}
  const std::string& BackupFolder() const { return backup_folder_; }

 private:
  std::string backup_folder_;
};

// The row (1 to 7) of the viewer's installed list that shows `version`.
int InstalledListRow(BaseVersion version);

// Carries the issue into every installed base, in the entry point's order, each base all or
// nothing (base_update.h). First thing, it completes or rolls back the swaps that interrupted
// updates left (and says so), then checks the issue tables: a damaged one throws
// UpdateTransferError before any base is touched (the cursor stays the wait cursor). A base
// that is not found or can't be updated is passed by and listed in the run's last message.
UpdateRunEnd RunUpdate(UpdateEntry entry, const UpdateRunServices& services, UpdateRunUi& ui,
                       const UpdateRunOptions& options = {});

}  // namespace hintarium
