#pragma once

#include <vector>

#include "platform/mail.h"

namespace hintarium {

// Records every message and answers with `result`: at once, or, with `hold` set, when the
// test calls FinishHeld() (a hand-off still running meanwhile).
class FakeMail : public Mail {
 public:
  void Send(const MailMessage& message, Finished finished) override {
    sent.push_back(message);
    if (hold) {
      held.push_back(std::move(finished));
    } else {
      finished(result);
    }
  }

  void FinishHeld() {
    std::vector<Finished> finishing = std::move(held);
    held.clear();
    for (Finished& finished : finishing) finished(result);
  }

  MailResult result = MailResult::kSuccess;
  bool hold = false;
  std::vector<MailMessage> sent;
  std::vector<Finished> held;
};

}  // namespace hintarium
