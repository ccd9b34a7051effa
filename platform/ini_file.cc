/*
 * Reads and writes the [General] section of INI text, whose keys match without ASCII case.
 * ParseIniGeneral scans the text line by line and counts key lines before any header as [General].
 * MergeIniFile lays a file's values over a map the caller already holds. SetIniValue edits one key
 * among the file's own lines, keeping the other lines and the newline style, and replaces the file
 * through a temporary copy.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace hintarium {
namespace {

std::string_view Trim(std::string_view s) {
  // CR counts as blank, so lines of a CRLF file lose it.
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

bool IsGeneralHeader(std::string_view line) {
  // Callers have already checked the leading '['. Spaces inside the brackets are allowed, so "[
  // general ]" matches.
  return line.ends_with(']') && AsciiUpper(Trim(line.substr(1, line.size() - 2))) == "GENERAL";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    // "a\n\nb" gives "a", "", "b". A final newline adds no empty line, and CRs stay at the ends of
    // lines.
    start = end + 1;
  }
  return lines;
}

}  // namespace

IniValues ParseIniGeneral(std::string_view text) {
  // Skips a UTF-8 byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  IniValues values;
  bool general = true;
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trim(text.substr(0, end));
    // When the last line has no newline, end equals the size and the clamp empties the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      general = IsGeneralHeader(line);
      continue;
    }
    size_t equals = line.find('=');
    if (!general || equals == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, equals));
    // A later duplicate key overwrites an earlier one. Only the first '=' splits the line, so "
    // Name = a=b " gives NAME = "a=b".
    if (!key.empty()) values[AsciiUpper(key)] = std::string(Trim(line.substr(equals + 1)));
  }
  return values;
}

bool MergeIniFile(const std::string& path, IniValues* values) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // bad() reports a read error, which fails the merge; a missing file has already failed above.
  if (file.bad()) return false;
  // The file's values override those already in the map.
  for (auto& [key, value] : ParseIniGeneral(text)) (*values)[key] = std::move(value);
  return true;
}

bool SetIniValue(const std::string& path, const std::string& key, const std::string& value) {
  std::string text;
  if (std::ifstream file(path, std::ios::binary); file) {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // One CRLF anywhere makes the whole file count as CRLF.
  const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> lines = SplitLines(text);
  const std::string wanted = AsciiUpper(key);
  // Lines are split on "\n" only and keep their CR, so a new entry in a CRLF file gets one to
  // match.
  const std::string entry = key + "=" + value + (newline == "\r\n" ? "\r" : "");
  bool general = true;
  bool seen_general = false;
  std::optional<size_t> found, section_end;
  for (size_t i = 0; i < lines.size() && !found; ++i) {
    std::string_view line = Trim(lines[i]);
    if (line.starts_with('[')) {
      // section_end is set once, at the first header that closes a [General] that began with its
      // own header; key lines before any header never set it.
      if (general && seen_general && !section_end) section_end = i;
      general = IsGeneralHeader(line);
      seen_general = seen_general || general;
      continue;
    }
    size_t equals = line.find('=');
    if (general && equals != std::string_view::npos && !line.starts_with(';') &&
        !line.starts_with('#') && AsciiUpper(Trim(line.substr(0, equals))) == wanted) {
      found = i;
    }
  }
  if (found) {
    // The line keeps its place, and the key takes the spelling it was given.
    lines[*found] = entry;
  } else if (section_end) {
    // After the section's last line that is not blank.
    size_t at = *section_end;
    while (at > 0 && Trim(lines[at - 1]).empty()) --at;
    // For lines "[General]", "a=1", "", "[Other]": section_end is 3, the loop backs over the blank
    // line to 2, and the entry goes right after "a=1".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
  } else if (seen_general || lines.empty()) {
    // An empty or missing file gets a [General] header before the entry.
    if (lines.empty()) lines.push_back("[General]" + std::string(newline == "\r\n" ? "\r" : ""));
    lines.push_back(entry);
  } else {
    // Only other sections: the lines before the first one belong to [General].
    lines.insert(lines.begin(), entry);
  }

  std::string written;
  // Every line gets "\n", so the written file always ends with a newline.
  for (const std::string& line : lines) written += line + "\n";
  const std::string temporary = path + ".new";
  std::error_code error;
  // Errors are ignored here: if the folder can't be made, writing the temporary fails and false
  // follows.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!(out << written) || !out.flush()) return false;
  }
  // The file may hold a password: the new one is no more readable than the old one was.
  std::filesystem::file_status old_status = std::filesystem::status(path, error);
  if (std::filesystem::exists(old_status)) {
    // Permissions are set before the rename, so the file never appears at `path` with wider
    // rights.
    std::filesystem::permissions(temporary, old_status.permissions(), error);
  } else {
    std::filesystem::permissions(
        temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  }
  // rename replaces `path` in one step, so a reader sees the old file or the new one, never a
  // half-written one.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace hintarium
