#pragma once

#include <string>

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
enum class SkipReason { kNotInstalled, kBaseTestFailed };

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
  // Closes the window the run was started from, which ends the program.
  virtual void CloseEntryWindow() = 0;
  // Update only: shows " Succsessful " under the installed list and the check mark of the
  // version's row (InstalledListRow), and repaints the list at once.
  virtual void ShowBaseUpdated(BaseVersion version) = 0;

  // Told of every version passed by; the windows show nothing.
  virtual void BaseSkipped(BaseVersion /*version*/, SkipReason /*reason*/, const std::string& /*why*/) {}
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
  // Copy each base's files before writing into it (the setting BackupBeforeUpdate).
  bool backup_before_update = true;
};

// How a run ended.
enum class UpdateRunEnd {
  kCompleted,  // every version was handled or passed by
  kRefused,    // a running copy of an .edb base program stopped the run; the entry window closed
};

// The copy or the transfer of a base that stopped on an error. The message is the error's, followed by where the copy
// of the base from before the run lies when one was made.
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

// Carries the issue into every installed base, in the entry point's order. Throws
// UpdateTransferError when the copy or the transfer of a base fails: the run stops there, bases handled before stay
// updated, and the cursor stays the wait cursor.
UpdateRunEnd RunUpdate(UpdateEntry entry, const UpdateRunServices& services, UpdateRunUi& ui,
                       const UpdateRunOptions& options = {});

}  // namespace hintarium
