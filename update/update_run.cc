/*
 * Drives one update run. It first recovers the swaps that interrupted updates left and notes the
 * folders whose recovery threw. It then checks the issue tables and walks the installed bases in
 * the entry's probe order, updating each base on a working copy and collecting the ones it passes
 * by. The UpdateRunUi hears of each step as it happens. The run ends early with kRefused when a
 * running .edb program blocks a transfer; otherwise it ends with a last message listing the bases
 * not updated.
 */
#include "update/update_run.h"

#include <exception>
#include <set>

#include "data/day_number.h"
#include "update/base_update.h"
#include "update/installed_base.h"
#include "update/issue_check.h"
#include "update/running_copy_guard.h"
#include "update/update_recovery.h"

namespace hintarium {
namespace {

constexpr const char kSuccess[] = "Hintarium-DataBase successfully updated";

// A base the run passed by although the registry names it as installed.
struct NotUpdated {
  BaseVersion version;
  std::string folder;
  SkipReason reason;
  std::string why;
};

std::string NameOf(BaseVersion version) {
  std::string name(DisplayNameOf(version));
  // Cuts leading spaces the same way RecoveryMessage does, so each listing paragraph starts with
  // the name itself.
  return name.substr(name.find_first_not_of(' '));
}

// The bases not updated, one paragraph each; "" when there are none.
std::string NotUpdatedText(const std::vector<NotUpdated>& bases, int updated) {
  if (bases.empty()) return "";
  // The heading depends only on whether any base was updated, not on why the others were passed
  // by.
  std::string text = updated > 0 ? "Hintarium-DataBase updated, except for these bases:"
                                 : "No Hintarium-DataBase was updated:";
  for (const NotUpdated& base : bases) {
    text += "\r\n\r\n" + NameOf(base.version) + " in " + base.folder +
            (base.reason == SkipReason::kNotFound ? ": not found - " : ": not updated - ") +
            base.why;
  }
  return text;
}

}  // namespace

// The row is the version's enumerator value plus one, so the first enumerator lands in row 1.
int InstalledListRow(BaseVersion version) { return static_cast<int>(version) + 1; }

UpdateRunEnd RunUpdate(UpdateEntry entry, const UpdateRunServices& services, UpdateRunUi& ui,
                       const UpdateRunOptions& options) {
  bool direct = entry == UpdateEntry::kDirectUpdate;
  ui.SetWaitCursor();
  TerminateMtiBasePrograms(services.processes);
  if (direct) ui.ShowProgressBar();

  // Swaps that an interrupted update left are completed or rolled back before anything else.
  std::vector<BaseRecovery> recoveries = RecoverInterruptedUpdates(services.registry);
  if (!recoveries.empty()) ui.ShowMessage(RecoveryMessage(recoveries));
  // Folders whose recovery threw are kept here so their bases are passed by below and never
  // updated on top of an unfinished swap.
  std::set<std::string> unrecovered;
  for (const BaseRecovery& recovery : recoveries) {
    if (!recovery.error.empty()) unrecovered.insert(recovery.folder);
  }

  std::vector<std::string> untitled;
  try {
    untitled = CheckIssue(services.tables);
  } catch (const IssueDamaged& error) {
    // The error is rethrown with an empty backup folder, since no base has been written at this
    // point.
    throw UpdateTransferError(error.what(), "");
  }
  if (!untitled.empty()) ui.IssueRecordsLeftOut(untitled);

  std::vector<NotUpdated> not_updated;
  int updated = 0;
  auto pass_by = [&](const InstalledBase& base, SkipReason reason, const std::string& why) {
    not_updated.push_back({base.version, base.folder, reason, why});
    ui.BaseSkipped(base.version, reason, why);
  };
  BaseUpdateOptions base_options;
  base_options.keep_backup = options.backup_before_update;
  base_options.backups_kept = options.backups_kept;

  for (BaseVersion version :
       ProbeOrderOf(direct ? ProbeCaller::kDirectUpdate : ProbeCaller::kUpdateButton)) {
    InstalledBase base = ProbeInstalledBase(services.registry, version);
    if (!base.installed) {
      ui.BaseSkipped(version, SkipReason::kNotInstalled, "");
      continue;
    }
    ui.SetWorkProcessLine(base.folder);
    if (unrecovered.contains(base.folder)) {
      pass_by(base, SkipReason::kNotUpdated,
              "an interrupted update of this base could not be completed or rolled back");
      continue;
    }
    // Only .edb bases ask the window finder. When a copy of the program is running, the refusal
    // text is shown and the lambda returns false, which makes the transfer report refused.
    auto may_transfer = [&] {
      if (StorageOf(version) != BaseStorage::kEdb) return true;
      return !RefuseIfBaseProgramRunning(services.windows, version,
                                         [&](const std::string& text) { ui.ShowMessage(text); });
    };
    BaseUpdateResult result;
    try {
      // The time is taken anew for each base, so each update gets the moment its own transfer
      // starts.
      base_options.now = NowDayNumber();
      result = UpdateBaseOnWorkingCopy(services.tables, base, ui.RunProgressBar(), base_options,
                                       may_transfer);
    } catch (const BaseNotFound& error) {
      pass_by(base, SkipReason::kNotFound, error.what());
      continue;
    } catch (const BaseUpdateError& error) {
      pass_by(base, SkipReason::kNotUpdated, error.what());
      continue;
    }
    // A refusal ends the run at once: bases later in the order are not touched, no listing is
    // shown and the cursor is not restored.
    if (result.refused) {
      ui.CloseEntryWindow();
      return UpdateRunEnd::kRefused;
    }
    ++updated;
    ui.BaseTransferred(version, base.folder, result.backup);
    if (!direct) ui.ShowBaseUpdated(version);
  }

  std::string listing = NotUpdatedText(not_updated, updated);
  bool failed = false;
  // If any base that is present failed, the listing goes to the error box; if the bases were only
  // not found, it stays a plain message.
  for (const NotUpdated& base : not_updated)
    failed = failed || base.reason == SkipReason::kNotUpdated;
  auto show_listing = [&] { failed ? ui.ShowNotUpdated(listing) : ui.ShowMessage(listing); };
  if (direct) {
    if (listing.empty()) {
      ui.ShowMessage(kSuccess);
    } else {
      show_listing();
    }
    ui.RestoreCursor();
    ui.CloseEntryWindow();
    // uninstal.exe is opened only after a Direct Update, once the entry window has been closed.
    services.shell.Open("uninstal.exe");
  } else {
    if (!listing.empty()) show_listing();
    ui.RestoreCursor();
  }
  return UpdateRunEnd::kCompleted;
}

}  // namespace hintarium
