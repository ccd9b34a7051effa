#pragma once

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace hintarium {

class Mail;
class UserDialogs;

// A mail request: "to", "subject", "body" (Windows-1252) and "attachment0", "attachment1", …
// (native paths), in any order.
using MailRequest = std::vector<std::pair<std::string, std::string>>;

// Result codes of a send, as the mail client reports them.
inline constexpr int kMailSuccess = 0;
inline constexpr int kMailFailure = 2;

// Hands the request to the mail client, which shows the message for checking. No mail client:
// the box "Error while trying to send email" and 0. The application's windows are disabled
// while the mail client has the message.
int SendMailViaMapi(Mail& mail, UserDialogs& dialogs, QWidget* parent, const MailRequest& request);

}  // namespace hintarium
