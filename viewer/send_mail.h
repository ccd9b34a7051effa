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

// Starts handing the request to the mail client, which shows the message for checking, and
// returns at once: the windows keep working while the hand-off runs. When it finds no mail
// client, the box "Error while trying to send email" follows (over `parent` if it still
// exists); a mail client that did not take the message is not reported.
void SendMailViaMapi(Mail& mail, UserDialogs& dialogs, QWidget* parent, const MailRequest& request);

}  // namespace hintarium
