#pragma once

#include "platform/mail.h"

namespace hintarium {

// Mail through xdg-email (platform/xdg_mail.h), started directly and not waited for: the
// result arrives through the event loop when xdg-email exits, so the windows keep working
// however long it takes. No xdg-email, or one that finds no mail client: kLogonFailure.
class XdgMail : public Mail {
 public:
  void Send(const MailMessage& message, Finished finished) override;
};

}  // namespace hintarium
