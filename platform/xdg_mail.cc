/*
 * Builds the xdg-email argument list for a MailMessage and maps the tool's exit codes to a
 * MailResult. The list is started as it is, with --to last.
 */
#include "platform/xdg_mail.h"

#include "data/text_codec.h"

namespace hintarium {
namespace {

// xdg-email's exit code when it finds no way to reach a mail client.
constexpr int kNoMailClient = 3;

}  // namespace

std::vector<std::string> MailCommand(const MailMessage& message) {
  std::vector<std::string> command = {"xdg-email", "--utf8"};
  auto add = [&](const char* option, const std::string& value) {
    // An empty value drops the option together with its value, so no option gets an empty
    // argument.
    if (value.empty()) return;
    command.push_back(option);
    command.push_back(value);
  };
  add("--subject", Cp1252ToUtf8(message.subject));
  add("--body", Cp1252ToUtf8(message.body));
  // Attachment paths are passed unconverted, unlike the texts.
  for (const std::string& file : message.attachments) add("--attach", file);
  add("--to", Cp1252ToUtf8(message.to));
  return command;
}

MailResult MailResultOfExitCode(int exit_code) {
  if (exit_code == 0) return MailResult::kSuccess;
  if (exit_code == kNoMailClient) return MailResult::kLogonFailure;
  return MailResult::kFailure;
}

}  // namespace hintarium
