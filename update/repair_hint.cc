#include "update/repair_hint.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace hintarium {
namespace {

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A command argument that a shell takes as one word, whatever the path holds.
std::string ShellWord(const std::string& text) {
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:@%+=,-").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

bool IsDamageMessage(const std::string& message) {
  std::string text = LowerCase(message);
  if (Contains(text, "password")) return false;
  for (const char* sign : {"suggest rebuild", "corrupt", "checksum", "crc"}) {
    if (Contains(text, sign)) return true;
  }
  return false;
}

std::string MtiRebuildCommand(const std::string& definition_path) {
  return "hintarium-tool mti rebuild " + ShellWord(AbsolutePath(definition_path));
}

std::string EdbRebuildCommand(const std::string& container, const std::string& table) {
  return "hintarium-tool edb rebuild " + ShellWord(AbsolutePath(container)) + " " + ShellWord(table);
}

std::string WithRepairHint(const std::string& message, const std::vector<std::string>& commands) {
  if (commands.empty() || !IsDamageMessage(message)) return message;
  std::string text = message + "\r\n\r\nThe table can be rebuilt from what is still readable:";
  for (const std::string& command : commands) text += "\r\n" + command;
  return text;
}

}  // namespace hintarium
