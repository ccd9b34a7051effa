#include "viewer/send_mail.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/mail.h"
#include "viewer/user_dialogs.h"

namespace hintarium {
namespace {

// Disables the application's enabled windows for its lifetime.
class WindowsDisabled {
 public:
  WindowsDisabled() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isEnabled()) {
        window->setEnabled(false);
        disabled_.emplace_back(window);
      }
    }
  }
  ~WindowsDisabled() {
    for (const QPointer<QWidget>& window : disabled_) {
      if (window) window->setEnabled(true);
    }
  }

 private:
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace

int SendMailViaMapi(Mail& mail, UserDialogs& dialogs, QWidget* parent, const MailRequest& request) {
  std::map<std::string, std::string> pairs;
  for (const auto& [name, value] : request) pairs.emplace(name, value);
  MailMessage message;
  if (auto to = pairs.find("to"); to != pairs.end()) message.to = to->second;
  if (auto subject = pairs.find("subject"); subject != pairs.end()) message.subject = subject->second;
  if (auto body = pairs.find("body"); body != pairs.end()) message.body = body->second;
  for (int n = 0;; ++n) {
    auto attachment = pairs.find("attachment" + std::to_string(n));
    if (attachment == pairs.end()) break;
    message.attachments.push_back(attachment->second);
  }
  MailResult result;
  {
    WindowsDisabled disabled;
    result = mail.Send(message);
  }
  switch (result) {
    case MailResult::kSuccess:
      return kMailSuccess;
    case MailResult::kLogonFailure:
      dialogs.ShowMessage(parent, QStringLiteral("Error"), QStringLiteral("Error while trying to send email"),
                          QMessageBox::Critical);
      return 0;
    case MailResult::kFailure:
      break;
  }
  return kMailFailure;
}

}  // namespace hintarium
