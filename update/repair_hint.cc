/*
 * Builds the error text shown for a failed table. A message counts as damage by a lowercase
 * keyword search, and only a damage message is followed by a paragraph listing the rebuild
 * commands it does not already contain.
 */
#include "update/repair_hint.h"

#include "data/text_codec.h"
#include "platform/command_word.h"

namespace hintarium {
namespace {

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

bool IsDamageMessage(const std::string& message) {
  std::string text = AsciiLowerCase(message);
  // Tested first, so a message that mentions a password is never damage, even if it also says
  // "corrupted" or "CRC".
  if (Contains(text, "password")) return false;
  for (const char* sign : {"suggest rebuild", "corrupt", "checksum", "crc"}) {
    if (Contains(text, sign)) return true;
  }
  return false;
}

std::string EdbRebuildCommand(const std::string& container, const std::string& table) {
  // Relative container paths are made absolute, then the path and the table name are each quoted
  // as one shell word.
  return "hintarium-tool edb rebuild " + ShellWord(AbsolutePath(container)) + " " +
         ShellWord(table);
}

std::string WithRepairHint(const std::string& message, const std::vector<std::string>& commands) {
  if (!IsDamageMessage(message)) return message;
  // A command the engine's message already names is not repeated.
  std::vector<std::string> missing;
  for (const std::string& command : commands) {
    // This is a case-sensitive search in the original, not the lowercased, message.
    if (!Contains(message, command.c_str())) missing.push_back(command);
  }
  if (missing.empty()) return message;
  // When damage is found, the hint is a blank line and then one line per missing command, all
  // joined with "\r\n".
  std::string text = message + "\r\n\r\nThe table can be rebuilt from what is still readable:";
  for (const std::string& command : missing) text += "\r\n" + command;
  return text;
}

}  // namespace hintarium
