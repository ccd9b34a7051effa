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
MailResult MailResultOfExitCode(int exit_code);

// Mail through xdg-email, started directly and waited for. When xdg-email is missing or finds
// no mail client, the result is kLogonFailure.
class XdgMail : public Mail {
 public:
  MailResult Send(const MailMessage& message) override;
};

}  // namespace hintarium
