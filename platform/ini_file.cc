#include "platform/ini_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace hintarium {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string AsciiUpper(std::string_view s) {
  std::string upper(s);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return upper;
}

}  // namespace

IniValues ParseIniGeneral(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  IniValues values;
  bool general = true;
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      general = line.ends_with(']') && AsciiUpper(Trim(line.substr(1, line.size() - 2))) == "GENERAL";
      continue;
    }
    size_t equals = line.find('=');
    if (!general || equals == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, equals));
    if (!key.empty()) values[AsciiUpper(key)] = std::string(Trim(line.substr(equals + 1)));
  }
  return values;
}

bool MergeIniFile(const std::string& path, IniValues* values) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  for (auto& [key, value] : ParseIniGeneral(text)) (*values)[key] = std::move(value);
  return true;
}

}  // namespace hintarium
