/*
 * Test doubles for a run's window. Each override appends a short text line to a public vector, so
 * a test compares those vectors with the sequence of calls it expects. The progress bar keeps its
 * own list of calls, apart from the window's events. RunProgressBar hands out that same bar, so
 * calls made through it land in progress.calls and not in events.
 */
#pragma once

#include <string>
#include <vector>

#include "update/update_run.h"

namespace hintarium {

// A progress bar that notes every call ("min 0", "max 3", "pos 1").
class RecordingProgressBar : public ProgressBar {
 public:
  void SetMinimum(int minimum) override { calls.push_back("min " + std::to_string(minimum)); }
  void SetMaximum(int maximum) override { calls.push_back("max " + std::to_string(maximum)); }
  void SetPosition(int position) override { calls.push_back("pos " + std::to_string(position)); }

  std::vector<std::string> calls;
};

// Notes what a run asks of its window, in order ("wait cursor", "line /b/2001/", "message ...").
class FakeUpdateRunUi : public UpdateRunUi {
 public:
  ProgressBar& RunProgressBar() override { return progress; }
  void SetWaitCursor() override { events.push_back("wait cursor"); }
  void RestoreCursor() override { events.push_back("normal cursor"); }
  void ShowProgressBar() override { events.push_back("show progress bar"); }
  void SetWorkProcessLine(const std::string& folder) override {
    events.push_back("line " + folder);
  }
  void ShowMessage(const std::string& text) override { events.push_back("message " + text); }
  void CloseEntryWindow() override { events.push_back("close window"); }
  void ShowBaseUpdated(BaseVersion version) override {
    // The event carries the row number InstalledListRow gives for the version, so a test can check
    // which row of the installed list got its mark.
    events.push_back("check mark " + std::to_string(InstalledListRow(version)));
  }
  // Only the two reasons named here leave an event. Any other reason, and the message text, are
  // dropped.
  void BaseSkipped(BaseVersion version, SkipReason reason, const std::string&) override {
    if (reason == SkipReason::kNotUpdated)
      events.push_back("skipped " + std::string(ToolNameOf(version)));
    if (reason == SkipReason::kNotFound)
      events.push_back("not found " + std::string(ToolNameOf(version)));
  }
  void BaseTransferred(BaseVersion version, const std::string&,
                       const std::string& backup) override {
    events.push_back("transferred " + std::string(ToolNameOf(version)));
    // The backup path is kept in its own list, apart from the event text, so a test can check the
    // path by itself.
    backups.push_back(backup);
  }

  // Each call replaces the list instead of appending to it, so only the last report is kept.
  void IssueRecordsLeftOut(const std::vector<std::string>& records) override { left_out = records; }

  RecordingProgressBar progress;
  std::vector<std::string> left_out;
  std::vector<std::string> events;
  std::vector<std::string> backups;
};

}  // namespace hintarium
