#include "viewer/window_update_run_ui.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "viewer/application_title.h"
#include "viewer/update_page.h"
#include "viewer/user_dialogs.h"

namespace hintarium {
namespace {

// A message of the run as a box shows it: line breaks are CR LF in the run's texts.
QString BoxText(const QString& text) {
  QString box = text;
  return box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void WindowProgressBar::SetMinimum(int minimum) { bar_.setMinimum(minimum); }
void WindowProgressBar::SetMaximum(int maximum) { bar_.setMaximum(maximum); }
void WindowProgressBar::SetPosition(int position) { bar_.setValue(position); }

WindowUpdateRunUi::WindowUpdateRunUi(QDialog& entry_window, QProgressBar& progress,
                                     UpdatePage& update_page, UserDialogs& dialogs)
    : entry_window_(entry_window),
      bar_(progress),
      progress_(progress),
      update_page_(update_page),
      dialogs_(dialogs) {}

WindowUpdateRunUi::~WindowUpdateRunUi() { RestoreCursor(); }

void WindowUpdateRunUi::SetWaitCursor() {
  if (wait_cursor_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  wait_cursor_ = true;
}

void WindowUpdateRunUi::RestoreCursor() {
  if (!wait_cursor_) return;
  QApplication::restoreOverrideCursor();
  wait_cursor_ = false;
}

// The run keeps the event loop waiting until it ends: what it shows is painted at once.
void WindowUpdateRunUi::ShowProgressBar() {
  bar_.show();
  bar_.repaint();
}

void WindowUpdateRunUi::SetWorkProcessLine(const std::string& folder) {
  update_page_.Edit3()->setText(QString::fromStdString(folder));
  update_page_.Edit3()->repaint();
}

void WindowUpdateRunUi::ShowMessage(const std::string& text) {
  // A plain box with an OK button, as the program's messages were.
  dialogs_.ShowMessage(&entry_window_, QString::fromLatin1(kApplicationTitle),
                       BoxText(QString::fromStdString(text)), QMessageBox::NoIcon);
}

void WindowUpdateRunUi::ShowNotUpdated(const std::string& text) {
  ShowError(QString::fromStdString(text));
}

void WindowUpdateRunUi::CloseEntryWindow() {
  // done() also ends a dialog that runs modally or is hidden, as the viewer may be.
  entry_window_.done(QDialog::Accepted);
}

void WindowUpdateRunUi::ShowBaseUpdated(BaseVersion version) {
  update_page_.Successful()->show();
  update_page_.CheckMark(InstalledListRow(version) - 1)->show();
  update_page_.InstalledList()->repaint();
}

void WindowUpdateRunUi::ShowError(const QString& message) {
  dialogs_.ShowError(&entry_window_, BoxText(message));
}

}  // namespace hintarium
