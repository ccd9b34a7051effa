#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace hintarium {

// The standard dialogs and boxes the windows ask the user with. Tests replace them.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // The save dialog of the exports: filter "Textfiles (txt)|*.txt", no overwrite prompt.
  // The chosen path, or nothing when cancelled.
  virtual std::optional<QString> AskSaveFileName(QWidget* parent, const QString& proposed);
  // The standard print dialog on the given printer; false when cancelled.
  virtual bool AskPrinter(QWidget* parent, QPrinter& printer);
  // A message box: caption, text and icon.
  virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                           QMessageBox::Icon icon);
  // The standard error box, captioned with the application title.
  void ShowError(QWidget* parent, const QString& message);
  // Runs a dialog modally and returns its result.
  virtual int RunModal(QDialog& dialog);
};

}  // namespace hintarium
