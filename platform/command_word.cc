/*
 * Prepares text for a shell command line, either as a single quoted word or as an absolute path.
 */
#include "platform/command_word.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hintarium {

std::string ShellWord(const std::string& text) {
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:@%+=,-").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens, so it's becomes
  // 'it'\''s'. An empty text gives ''.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // On failure the path comes back unchanged. Otherwise . and .. parts are folded, so a/./b/../c
  // becomes the current folder followed by a/c.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace hintarium
