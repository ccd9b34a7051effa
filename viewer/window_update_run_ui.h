#pragma once

#include <QString>

#include "update/update_run.h"

class QDialog;
class QProgressBar;

namespace hintarium {

class UpdatePage;
class UserDialogs;

// A progress bar of the windows driven by the transfer passes.
class WindowProgressBar : public ProgressBar {
 public:
  explicit WindowProgressBar(QProgressBar& bar) : bar_(bar) {}

  void SetMinimum(int minimum) override;
  void SetMaximum(int maximum) override;
  void SetPosition(int position) override;

 private:
  QProgressBar& bar_;
};

// What an update run shows in the windows. The entry window is the start dialog (Direct
// Update) or the viewer (Update); the run drives `progress` (the start dialog's bar or the
// update page's), while the work-process line, the check marks and " Succsessful " are those
// of the viewer's update page. The wait cursor is the application's override cursor; a cursor
// still set when this object goes is taken back.
class WindowUpdateRunUi : public UpdateRunUi {
 public:
  WindowUpdateRunUi(QDialog& entry_window, QProgressBar& progress, UpdatePage& update_page,
                    UserDialogs& dialogs);
  ~WindowUpdateRunUi() override;
  WindowUpdateRunUi(const WindowUpdateRunUi&) = delete;
  WindowUpdateRunUi& operator=(const WindowUpdateRunUi&) = delete;

  ProgressBar& RunProgressBar() override { return progress_; }
  void SetWaitCursor() override;
  void RestoreCursor() override;
  void ShowProgressBar() override;
  void SetWorkProcessLine(const std::string& folder) override;
  void ShowMessage(const std::string& text) override;
  // The error box, over the entry window.
  void ShowNotUpdated(const std::string& text) override;
  void CloseEntryWindow() override;
  void ShowBaseUpdated(BaseVersion version) override;

  // The standard error box, over the entry window.
  void ShowError(const QString& message);

 private:
  QDialog& entry_window_;
  QProgressBar& bar_;
  WindowProgressBar progress_;
  UpdatePage& update_page_;
  UserDialogs& dialogs_;
  bool wait_cursor_ = false;
};

}  // namespace hintarium
