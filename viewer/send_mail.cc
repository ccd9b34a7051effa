/*
 * Turns a MailRequest's name-value pairs into a MailMessage and passes it to Mail::Send with a
 * callback that reports only a logon failure, in an error box.
 */
#include "viewer/send_mail.h"

#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/mail.h"
#include "viewer/user_dialogs.h"

namespace hintarium {

void SendMailViaMapi(Mail& mail, UserDialogs& dialogs, QWidget* parent,
                     const MailRequest& request) {
  std::map<std::string, std::string> pairs;
  // emplace keeps the first value when a name appears twice.
  for (const auto& [name, value] : request) pairs.emplace(name, value);
  MailMessage message;
  if (auto to = pairs.find("to"); to != pairs.end()) message.to = to->second;
  if (auto subject = pairs.find("subject"); subject != pairs.end())
    message.subject = subject->second;
  if (auto body = pairs.find("body"); body != pairs.end()) message.body = body->second;
  // Attachments are read as attachment0, attachment1, and so on until the first missing number, so
  // a gap ends the list: attachment0 and attachment2 give only the first.
  for (int n = 0;; ++n) {
    auto attachment = pairs.find("attachment" + std::to_string(n));
    if (attachment == pairs.end()) break;
    message.attachments.push_back(attachment->second);
  }
  // The QPointer turns null if the parent is destroyed before the callback runs, so the box then
  // gets a null owner.
  QPointer<QWidget> owner(parent);
  mail.Send(message, [&dialogs, owner](MailResult result) {
    if (result != MailResult::kLogonFailure) return;
    dialogs.ShowMessage(owner.data(), QStringLiteral("Error"),
                        QStringLiteral("Error while trying to send email"), QMessageBox::Critical);
  });
}

}  // namespace hintarium
