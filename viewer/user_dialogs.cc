/*
 * Implements the default UserDialogs with Qt's standard modal dialogs. Each method blocks in
 * `exec()` until the user closes the dialog. Tests replace the virtual methods, so a run can
 * record what it would have asked without showing anything.
 */
#include "viewer/user_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "viewer/application_title.h"

namespace hintarium {

std::optional<QString> UserDialogs::AskSaveFileName(QWidget* parent, const QString& proposed) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Textfiles (txt) (*.txt)"));
  // An existing file is returned without a second question, so an export to that path replaces the
  // file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.selectFile(proposed);
  // Both a cancelled dialog and an accepted dialog with nothing selected give `std::nullopt`.
  // Otherwise only the first selected path is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

bool UserDialogs::AskPrinter(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void UserDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                              QMessageBox::Icon icon) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  // A repair command in an error can be copied from the box.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

// `ShowError` is not virtual, but it calls the virtual `ShowMessage`. A test that overrides
// `ShowMessage` therefore also records errors, with the application title as caption and the
// Critical icon.
void UserDialogs::ShowError(QWidget* parent, const QString& message) {
  ShowMessage(parent, QString::fromLatin1(kApplicationTitle), message, QMessageBox::Critical);
}

// Running every dialog through this virtual call lets tests return a result without opening a
// modal loop.
int UserDialogs::RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace hintarium
