#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hintarium {

// One message for the user's mail client, which shows it for checking before it is sent.
struct MailMessage {
  std::string to;                        // the recipient's address (Windows-1252); none when empty
  std::string subject;                   // Windows-1252
  std::string body;                      // Windows-1252, lines separated by LF
  std::vector<std::string> attachments;  // native paths of the files to attach
};

// How handing a message to the mail client ended.
enum class MailResult {
  kSuccess,       // the mail client took the message
  kLogonFailure,  // there is no mail client to take it (the caller reports this one)
  kFailure,       // the mail client was there but did not take the message
};

// Sends messages through the user's mail client.
class Mail {
 public:
  using Finished = std::function<void(MailResult)>;

  virtual ~Mail() = default;

  // Starts handing the message over and returns without waiting for it; `finished` is called
  // once with the result, on the caller's thread. The mail client may read the attachments
  // long after that, so they must stay where they are.
  virtual void Send(const MailMessage& message, Finished finished) = 0;
};

}  // namespace hintarium
