/*
 * Runs the base update from the command line. RunUpdateCommand loads the settings and the
 * registry, then either only recovers interrupted updates or wires processes, windows, the issue
 * tables and a TerminalUi into RunUpdate and maps how it ended to an exit code. TerminalUi serves
 * as both the run's UI and its progress bar: it draws a 40-column bar on err and ends it with a
 * newline before any line on out, so bar and message never share a line. Window and cursor calls
 * do nothing, and NoShell opens nothing.
 */
#include "tools/update_command.h"

#include <unistd.h>

#include "data/exception.h"
#include "data/text_codec.h"
#include "platform/file_registry.h"
#include "platform/proc_process_control.h"
#include "platform/settings.h"
#include "platform/x11_window_finder.h"
#include "platform/xdg_shell.h"
#include "tools/exit_codes.h"
#include "update/file_base_tables.h"
#include "update/update_recovery.h"
#include "update/update_run.h"

namespace hintarium::tool {
namespace {

// The terminal's side of a run: a bar redrawn in place, and a line per base.
class TerminalUi : public UpdateRunUi, public ProgressBar {
 public:
  // The bar is drawn only when `draw_bar` (standard error is a terminal).
  TerminalUi(std::ostream& out, std::ostream& err, bool draw_bar)
      : out_(out), err_(err), draw_bar_(draw_bar) {}

  // The UI is its own progress bar, so messages can end the bar that position updates drew.
  ProgressBar& RunProgressBar() override { return *this; }
  void SetWaitCursor() override {}
  void RestoreCursor() override {}
  void ShowProgressBar() override {}
  void SetWorkProcessLine(const std::string& folder) override { folder_ = folder; }
  void ShowMessage(const std::string& text) override {
    EndBar();
    // Run messages are Windows-1252 text and are converted to UTF-8 for the terminal.
    out_ << Cp1252ToUtf8(text) << "\n";
  }
  void CloseEntryWindow() override {}
  void ShowBaseUpdated(BaseVersion) override {}
  // Bases not found or not updated are listed by the run's last message.
  void BaseSkipped(BaseVersion, SkipReason reason, const std::string&) override {
    // Only kNotUpdated counts as a failure; a base that was not found leaves the exit code at 0.
    if (reason == SkipReason::kNotUpdated) failed_ = true;
  }
  void IssueRecordsLeftOut(const std::vector<std::string>& records) override {
    EndBar();
    out_ << "Issue records with an empty title, carried into no base:\n";
    for (const std::string& record : records) out_ << "  " << Cp1252ToUtf8(record) << "\n";
  }
  // True when a base that exists could not be updated.
  bool Failed() const { return failed_; }
  void BaseTransferred(BaseVersion version, const std::string& folder,
                       const std::string& backup) override {
    EndBar();
    out_ << ToolNameOf(version) << " updated: " << folder;
    if (!backup.empty()) out_ << " (backup in " << backup << ")";
    out_ << "\n";
  }

  void SetMinimum(int minimum) override { minimum_ = minimum; }
  void SetMaximum(int maximum) override { maximum_ = maximum; }
  void SetPosition(int position) override {
    int span = maximum_ > minimum_ ? maximum_ - minimum_ : 1;
    // For example, minimum 0, maximum 200 and position 50 give 50 * 40 / 200 = 10 of 40 columns; a
    // span of at least 1 avoids dividing by zero when the maximum isn't above the minimum.
    int filled = (position - minimum_) * 40 / span;
    // Redraws only when the filled count changes, so frequent positions don't flood the terminal;
    // with draw_bar_ false nothing is ever written to err.
    if (!draw_bar_ || filled == drawn_) return;
    drawn_ = filled;
    // The carriage return makes the bar overwrite itself in place; max(0, ...) keeps both counts
    // non-negative when the position falls outside the range.
    err_ << "\r[" << std::string(static_cast<size_t>(std::max(0, filled)), '#')
         << std::string(static_cast<size_t>(std::max(0, 40 - filled)), ' ') << "] " << folder_
         << std::flush;
    bar_shown_ = true;
  }

 private:
  void EndBar() {
    if (bar_shown_) err_ << "\n";
    bar_shown_ = false;
    // -1 matches no fill, so the next SetPosition draws a fresh bar even at the same position.
    drawn_ = -1;
  }

  std::ostream& out_;
  std::ostream& err_;
  bool draw_bar_;
  std::string folder_;
  int minimum_ = 0, maximum_ = 0, drawn_ = -1;
  bool bar_shown_ = false;
  bool failed_ = false;
};

// Direct Update ends by opening the base program's uninstaller; the tool only says so.
class NoShell : public Shell {
 public:
  void Open(const std::string&) override {}
};

}  // namespace

int RunUpdateCommand(const std::string& registry_file, const std::string& issue_folder,
                     const std::string& order, std::ostream& out, std::ostream& err,
                     bool recover_only) {
  // Checked first, so a bad --order fails before the settings or the registry are read.
  if (order != "direct" && order != "viewer") throw UsageError("--order must be direct or viewer");
  Settings settings = Settings::Load();
  FileRegistry registry =
      FileRegistry::Load(registry_file.empty() ? settings.RegistryFile() : registry_file);
  if (recover_only) {
    std::vector<BaseRecovery> recoveries = RecoverInterruptedUpdates(registry);
    std::string message = RecoveryMessage(recoveries);
    out << (message.empty() ? std::string("No interrupted update was found.")
                            : Cp1252ToUtf8(message))
        << "\n";
    // Every recovery is tried and reported before this check; any one with an error makes the exit
    // code 1.
    for (const BaseRecovery& recovery : recoveries) {
      if (!recovery.error.empty()) return kExitFailed;
    }
    return 0;
  }
  ProcProcessControl processes;
  X11WindowFinder windows;
  NoShell shell;
  FileBaseTables tables(issue_folder.empty() ? settings.IssueFolder() : issue_folder,
                        settings.InstalledBasePassword());
  // The bar is drawn only when standard error is a terminal, so redirected error output gets no
  // carriage-return redraws.
  TerminalUi ui(out, err, isatty(STDERR_FILENO) == 1);
  UpdateEntry entry = order == "direct" ? UpdateEntry::kDirectUpdate : UpdateEntry::kUpdateButton;
  try {
    UpdateRunEnd end = RunUpdate(entry, {registry, processes, windows, shell, tables}, ui,
                                 {settings.BackupBeforeUpdate(), settings.BackupsKept()});
    // kRefused becomes kExitCannotOpen, the code for a running base program that holds its base.
    if (end == UpdateRunEnd::kRefused) return kExitCannotOpen;
    return ui.Failed() ? kExitFailed : kExitOk;
  } catch (const UpdateTransferError& e) {
    // The leading newline ends a bar that may still be drawn on err.
    err << "\n" << Cp1252ToUtf8(e.what()) << "\n";
    return kExitFailed;
  }
}

}  // namespace hintarium::tool
