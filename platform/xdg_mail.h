#pragma once

#include <string>
#include <vector>

#include "platform/mail.h"

namespace hintarium {

// The xdg-email command line for a message: texts as UTF-8, the address given with "--to"
// (xdg-email encodes it, so no text of the message can add header fields or options), empty
// subject and body left out, each attachment with "--attach".
std::vector<std::string> MailCommand(const MailMessage& message);

// The result of a finished xdg-email run by its exit code (-1: it did not exit normally).
// The mail hand-off itself runs in the windows' event loop (viewer/xdg_mail_client.h).
MailResult MailResultOfExitCode(int exit_code);

}  // namespace hintarium
