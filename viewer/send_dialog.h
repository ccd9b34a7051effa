#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLineEdit;
class QTextEdit;

namespace hintarium {

class Dataset;
class FlatButton;
class Mail;
class PanelStatusBar;
class UserDialogs;

// "Send Cheat to a friend": mails the text of the current record of one issue list as a .txt
// attachment through the user's mail client.
class Tsend : public QDialog {
  Q_OBJECT

 public:
  // `list` is the list chosen by the viewer's SendListIndex; the attachment is written into
  // `attachment_folder` and left there for the mail client (see RemoveOldAttachments);
  // `home_page` is Windows-1252.
  Tsend(Dataset& list, Mail& mail, UserDialogs& dialogs, QString attachment_folder,
        std::string home_page, QWidget* parent = nullptr);

  QLineEdit* Edit1() const { return edit1_; }
  QLineEdit* Edit2() const { return edit2_; }
  QLineEdit* Edit3() const { return edit3_; }
  PanelStatusBar* StatusBar1() const { return status_; }
  FlatButton* SpeedButton2() const { return send_; }
  FlatButton* SpeedButton10() const { return close_; }
  // Full path of the attachment for the title shown in Edit3.
  QString AttachmentPath() const;

  void FormShow();
  void SpeedButton2Click();
  void SpeedButton10Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Dataset& list_;
  Mail& mail_;
  UserDialogs& dialogs_;
  QString attachment_folder_;
  std::string home_page_;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QLineEdit* edit3_ = nullptr;
  FlatButton* send_ = nullptr;
  FlatButton* close_ = nullptr;
  PanelStatusBar* status_ = nullptr;
  QTextEdit* rich_edit1_ = nullptr;
};

}  // namespace hintarium
