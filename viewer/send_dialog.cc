/*
 * Implements the send-to-a-friend dialog. When shown, it copies the current record's title into
 * the read-only Edit3. On Send, it writes the record's text with a footer into a .txt file in the
 * attachment folder, starts handing a mail request to the mail client, and closes. Tables hold
 * Windows-1252 text and widgets hold UTF-8, so text is converted each time it moves between them.
 * Both handlers run through Guarded with dialogs_.
 */
#include "viewer/send_dialog.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "data/dataset.h"
#include "data/exception.h"
#include "data/text_codec.h"
#include "viewer/attachment.h"
#include "viewer/cheat_export.h"
#include "viewer/flat_button.h"
#include "viewer/guarded.h"
#include "viewer/panel_status_bar.h"
#include "viewer/send_mail.h"
#include "viewer/window_look.h"

namespace hintarium {
namespace {

// If the list is not active or RecNo() is 0, the result is an empty string and no field is read.
std::string FieldText(Dataset& list, const std::string& name) {
  if (!list.Active() || list.RecNo() == 0) return {};
  return list.FieldByName(name).AsString();
}

}  // namespace

Tsend::Tsend(Dataset& list, Mail& mail, UserDialogs& dialogs, QString attachment_folder,
             std::string home_page, QWidget* parent)
    : QDialog(parent),
      list_(list),
      mail_(mail),
      dialogs_(dialogs),
      attachment_folder_(std::move(attachment_folder)),
      home_page_(std::move(home_page)) {
  setWindowTitle(QStringLiteral(" Send Cheat to a friend"));
  MakeFixedDialog(*this, 377, 236);

  auto* cheat = new QGroupBox(QStringLiteral(" Send Cheat "), this);
  cheat->setGeometry(8, 4, 361, 48);
  edit3_ = new QLineEdit(cheat);
  edit3_->setObjectName(QStringLiteral("Edit3"));
  edit3_->setReadOnly(true);
  edit3_->setGeometry(10, 18, 341, 21);

  auto* email = new QLabel(QStringLiteral("Email:"), this);
  email->setGeometry(16, 64, 50, 16);
  edit1_ = new QLineEdit(this);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setGeometry(72, 61, 297, 21);
  auto* subject = new QLabel(QStringLiteral("Subject:"), this);
  subject->setGeometry(16, 92, 50, 16);
  edit2_ = new QLineEdit(QStringLiteral("New Cheat from Hintarium"), this);
  edit2_->setObjectName(QStringLiteral("Edit2"));
  edit2_->setGeometry(72, 89, 297, 21);

  auto* options = new QGroupBox(QStringLiteral(" Options "), this);
  options->setGeometry(8, 118, 361, 70);
  send_ = new FlatButton(QStringLiteral(" Send "), QStringLiteral("Send to a friend"), options);
  send_->setObjectName(QStringLiteral("SpeedButton2"));
  send_->setGeometry(100, 28, 75, 26);
  close_ = new FlatButton(QStringLiteral("Close"), QStringLiteral(" Close"), this);
  close_->setObjectName(QStringLiteral("SpeedButton10"));
  close_->setGeometry(294, 194, 75, 22);
  options->lower();

  // {50} makes one panel with a 50-pixel minimum; because it is also the last panel, it stretches
  // to the bar's full width.
  status_ = new PanelStatusBar({50}, this);
  status_->setObjectName(QStringLiteral("StatusBar1"));
  status_->setGeometry(0, 217, 377, 19);

  rich_edit1_ = new QTextEdit(this);
  rich_edit1_->setObjectName(QStringLiteral("RichEdit1"));
  rich_edit1_->setFont(BufferFont());
  // Never shown; Send loads the record's text into it and passes its font to AttachmentBytes.
  rich_edit1_->setGeometry(0, 0, kAttachmentEditorWidth, 100);
  rich_edit1_->hide();

  // Tab goes through Email, Subject, Send and Close, then the read-only title field.
  ChainFocus({edit1_, edit2_, send_, close_, edit3_});
  edit1_->setFocus();

  connect(send_, &QToolButton::clicked, this, &Tsend::SpeedButton2Click);
  connect(close_, &QToolButton::clicked, this, &Tsend::SpeedButton10Click);
}

// FormShow runs after the base handler each time the dialog is shown, so Edit3 shows the list's
// current record at that moment.
void Tsend::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void Tsend::FormShow() {
  Guarded(dialogs_, this, [this] {
    edit3_->setText(QString::fromStdString(Cp1252ToUtf8(FieldText(list_, "Titel"))));
    status_->SetPanelText(0, QStringLiteral(" "));
  });
}

QString Tsend::AttachmentPath() const {
  // The title is turned back into Windows-1252 before AttachmentFileName makes a name from it, and
  // QDir places that name inside attachment_folder_; the title Quake gives <folder>/Quake.txt.
  return QDir(attachment_folder_)
      .filePath(AttachmentFileName(Utf8ToCp1252(edit3_->text().toStdString())));
}

void Tsend::SpeedButton2Click() {
  Guarded(dialogs_, this, [this] {
    // An empty address only sets the status text: no file is written, no mail is started and the
    // dialog stays open.
    if (edit1_->text().isEmpty()) {
      status_->SetPanelText(0, QStringLiteral(" No Email!"));
      return;
    }
    status_->SetPanelText(0, QStringLiteral(" "));
    // Old files are removed before the new one is written, so the file just made is never among
    // them.
    RemoveOldAttachments(attachment_folder_);
    QString path = AttachmentPath();
    std::string text = FieldText(list_, "TEXT");
    rich_edit1_->setPlainText(QString::fromStdString(Cp1252ToUtf8(text)));
    // The file stays: the mail client reads it when the user sends the mail, after the
    // hand-off has ended. RemoveOldAttachments takes it away a day later.
    WriteTextFile(path, AttachmentBytes(text, home_page_, rich_edit1_->font()));
    // The body is not converted, because home_page_ is already Windows-1252.
    std::string body =
        "Hi i found this Cheat\non Hintarium-DataBase 2005\n" + home_page_ + "\n   \n   ";
    MailRequest request{{"to", Utf8ToCp1252(edit1_->text().toStdString())},
                        {"subject", Utf8ToCp1252(edit2_->text().toStdString())},
                        {"body", body},
                        {"attachment0", path.toStdString()}};
    // Returns as soon as the hand-off starts. A failure is reported later over parentWidget(),
    // because this dialog is closed by then.
    SendMailViaMapi(mail_, dialogs_, parentWidget(), request);
    // The address is cleared before accept(), so the dialog opens again with an empty Email field.
    edit1_->clear();
    accept();
  });
}

void Tsend::SpeedButton10Click() { reject(); }

}  // namespace hintarium
