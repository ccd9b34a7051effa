#pragma once

#include <vector>

#include "platform/mail.h"

namespace hintarium {

// Records every message and answers with `result`.
class FakeMail : public Mail {
 public:
  MailResult Send(const MailMessage& message) override {
    sent.push_back(message);
    return result;
  }

  MailResult result = MailResult::kSuccess;
  std::vector<MailMessage> sent;
};

}  // namespace hintarium
