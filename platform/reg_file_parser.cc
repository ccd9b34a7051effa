/*
 * Reads registry-export bytes into the values of HKEY_LOCAL_MACHINE keys. DecodeFile turns the
 * bytes into UTF-16 text. A Parser then reads it line by line: the first non-blank line picks the
 * format, and each key line sets `current_`, the key that the value lines below it fill. Key paths
 * are stored in lookup form and value names upper-cased. String data is converted back through
 * UTF-8 to Windows-1252. Wine files hold paths relative to the machine root and use C-style
 * escapes. Regedit files can remove whole key trees with "[-...]".
 */
#include "platform/reg_file_parser.h"

#include <unicode/ustring.h>

#include <climits>

#include "data/text_codec.h"

namespace hintarium {
namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 to UTF-16; invalid sequences become U+FFFD and are counted in `substitutions`.
Text Utf8ToText(std::string_view utf8, int32_t* substitutions) {
  *substitutions = 0;
  // Empty input gives empty text; the size limit keeps lengths within the int32 that ICU takes.
  if (utf8.empty() || utf8.size() > INT32_MAX / 2) return {};
  int32_t size = static_cast<int32_t>(utf8.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Pre-flight call: with no buffer, ICU only reports the needed length, signalling
  // U_BUFFER_OVERFLOW_ERROR, which is expected here. The second call fills the buffer and counts
  // substitutions.
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return {};
  Text out(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, utf8.data(), size, 0xFFFD, substitutions,
                       &status);
  if (U_FAILURE(status)) return {};
  return out;
}

Text Utf16LeToText(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return out;
}

// UTF-16 to Windows-1252: lone surrogates and characters the code page lacks become '?'.
std::string TextToCp1252(TextView text) {
  if (text.empty() || text.size() > INT32_MAX / 4) return {};
  int32_t size = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Same two-pass sizing as Utf8ToText, here from UTF-16 to UTF-8.
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), length, &length, text.data(), size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  return Utf8ToCp1252(utf8);
}

// The file's text: UTF-16LE by its byte-order mark (or by a NUL second byte), UTF-8 when the
// bytes are valid UTF-8 or carry its mark, else 8-bit Windows-1252.
Text DecodeFile(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return Utf16LeToText(bytes.substr(2));
  // Without a mark, a non-NUL first byte followed by a NUL (as in "W\0I\0") is taken for UTF-16LE
  // ASCII text. A NUL first byte, as in "\0\0\0", falls through to the UTF-8 path.
  if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') return Utf16LeToText(bytes);
  int32_t substitutions = 0;
  // With the UTF-8 mark, substitutions are not checked: the text stays UTF-8 even with bad
  // sequences.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToText(bytes.substr(3), &substitutions);
  Text text = Utf8ToText(bytes, &substitutions);
  if (substitutions == 0) return text;
  // A single invalid sequence makes the whole file Windows-1252; it is re-encoded as UTF-8 so the
  // same decoder can be used.
  return Utf8ToText(Cp1252ToUtf8(std::string(bytes)), &substitutions);
}

// NUL counts as blank, so trimming also removes stray NULs left by decoding.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\0'; }

TextView TrimLeft(TextView s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

TextView Trim(TextView s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool StartsWithIgnoreCase(TextView s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(s[i]) != AsciiUpper(static_cast<char16_t>(prefix[i]))) return false;
  }
  return true;
}

bool Equals(TextView s, std::string_view ascii) {
  if (s.size() != ascii.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (s[i] != static_cast<char16_t>(ascii[i])) return false;
  }
  return true;
}

// Reads an unsigned hex number of 1 to 8 digits at `*pos`.
bool ReadHexNumber(TextView s, size_t* pos, uint32_t* number) {
  size_t start = *pos;
  uint32_t value = 0;
  while (*pos < s.size() && *pos - start < 8 && HexDigit(s[*pos]) >= 0) {
    value = value << 4 | static_cast<uint32_t>(HexDigit(s[*pos]));
    ++*pos;
  }
  // The loop stops after 8 digits; a ninth digit fails the number instead of truncating it, so
  // "123456789" is rejected and every value fits uint32.
  if (*pos == start || (*pos < s.size() && HexDigit(s[*pos]) >= 0)) return false;
  *number = value;
  return true;
}

// "01,ab, 7f": comma-separated bytes of one or two hex digits; a trailing comma is allowed.
bool ParseHexBytes(TextView list, std::string* bytes) {
  // An empty list gives zero bytes and succeeds. A third digit fails ("123" reads 12, then '3' is
  // no comma), and so does an empty item ("01,,02").
  list = Trim(list);
  size_t i = 0;
  while (i < list.size()) {
    int high = HexDigit(list[i]);
    if (high < 0) return false;
    int value = high;
    ++i;
    if (i < list.size() && HexDigit(list[i]) >= 0) value = value << 4 | HexDigit(list[i++]);
    bytes->push_back(static_cast<char>(value));
    while (i < list.size() && IsBlank(list[i])) ++i;
    if (i == list.size()) break;
    if (list[i] != u',') return false;
    ++i;
    while (i < list.size() && IsBlank(list[i])) ++i;
  }
  return true;
}

// Where a 64-bit registry keeps the machine-wide keys of 32-bit programs (lookup form).
constexpr std::string_view kWow6432Node = "SOFTWARE\\WOW6432NODE\\";

class Parser {
 public:
  explicit Parser(Text text) : text_(std::move(text)) {}

  // Blank lines before the header are skipped. If the file ends first, or the header has no line
  // end, the line checked is blank and the format is unknown.
  RegFileContents Run() {
    TextView line;
    while (NextLine(&line) && Trim(line).empty()) {
    }
    out_.format = FormatOf(Trim(line));
    if (out_.format == RegFileFormat::kUnknown) return std::move(out_);
    while (NextLine(&line)) ParseLine(TrimLeft(line));
    // lower_bound gives the first key not below the prefix; if even that key does not start with
    // the prefix, no key is under Wow6432Node.
    auto wow = out_.keys.lower_bound(std::string(kWow6432Node));
    if (wow != out_.keys.end() && wow->first.starts_with(kWow6432Node)) out_.win64 = true;
    return std::move(out_);
  }

 private:
  static RegFileFormat FormatOf(TextView header) {
    if (Equals(header, "REGEDIT4")) return RegFileFormat::kRegedit4;
    if (Equals(header, "Windows Registry Editor Version 5.00")) return RegFileFormat::kRegedit5;
    if (Equals(header, "WINE REGISTRY Version 2")) return RegFileFormat::kWine;
    return RegFileFormat::kUnknown;
  }

  // The next line without its line end. A last line without a line end is taken for the
  // remains of a truncated file and skipped.
  bool NextLine(TextView* line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find(u'\n', pos_);
    // No line end means the rest is an unterminated last line: it is not returned, and every later
    // call also returns false.
    if (end == Text::npos) return false;
    *line = TextView(text_).substr(pos_, end - pos_);
    if (!line->empty() && line->back() == u'\r') line->remove_suffix(1);
    pos_ = end + 1;
    return true;
  }

  void ParseLine(TextView line) {
    // Checked before comments are skipped, since this marker itself starts with "#".
    if (Wine() && Equals(Trim(line), "#arch=win64")) out_.win64 = true;
    // The caller has already trimmed the left side, so indented lines are judged by their first
    // visible character.
    if (line.empty() || line[0] == u';' || line[0] == u'#') return;
    if (line[0] == u'[') {
      ParseKeyLine(line);
    } else if (line[0] == u'@' || line[0] == u'"') {
      ParseValueLine(line);
    }
  }

  bool Wine() const { return out_.format == RegFileFormat::kWine; }

  // Reads quoted text up to `terminator` from `*pos` (just after the opening character).
  // Regedit files know only \\ and \"; Wine's files also C escapes, \xHHHH and octal.
  bool ReadEscaped(TextView s, size_t* pos, char16_t terminator, Text* out) const {
    size_t i = *pos;
    while (i < s.size()) {
      char16_t c = s[i];
      if (c == terminator) {
        *pos = i + 1;
        return true;
      }
      if (c != u'\\') {
        out->push_back(c);
        ++i;
        continue;
      }
      // A backslash as the last character leaves the text unterminated.
      if (i + 1 >= s.size()) return false;
      char16_t next = s[i + 1];
      if (!Wine()) {
        if (next == u'\\' || next == u'"') {
          out->push_back(next);
          i += 2;
        } else {
          // In regedit files any other backslash is kept as written, so "\G" stays two characters.
          out->push_back(c);
          ++i;
        }
        continue;
      }
      // Both characters of the escape are consumed; WineEscape may advance `i` further over
      // digits.
      i += 2;
      out->push_back(WineEscape(s, next, &i));
    }
    return false;
  }

  static char16_t WineEscape(TextView s, char16_t letter, size_t* i) {
    switch (letter) {
      case u'n':
        return u'\n';
      case u'r':
        return u'\r';
      case u't':
        return u'\t';
      case u'a':
        return 7;
      case u'b':
        return 8;
      case u'e':
        return 27;
      case u'f':
        return 12;
      case u'v':
        return 11;
      // Up to four hex digits: "\x00e9" gives U+00E9. "\x" with no digit stands for a plain 'x'.
      case u'x': {
        uint32_t value = 0;
        size_t start = *i;
        while (*i < s.size() && *i - start < 4 && HexDigit(s[*i]) >= 0)
          value = value << 4 | HexDigit(s[(*i)++]);
        return *i == start ? u'x' : static_cast<char16_t>(value);
      }
      default:
        break;
    }
    // The first octal digit plus up to two more: "\101" is 65, 'A'.
    if (letter >= u'0' && letter <= u'7') {
      uint32_t value = letter - u'0';
      size_t start = *i;
      while (*i < s.size() && *i - start < 2 && s[*i] >= u'0' && s[*i] <= u'7')
        value = value * 8 + (s[(*i)++] - u'0');
      return static_cast<char16_t>(value);
    }
    // Any other letter stands for itself, which covers \\, \" and \].
    return letter;
  }

  void ParseKeyLine(TextView line) {
    // Reset first, so values after a key line that is skipped or removed are dropped rather than
    // going to the previous key.
    current_ = nullptr;
    Text path;
    if (Wine()) {
      size_t pos = 1;
      // Wine paths end at the first unescaped "]", so "Software\\Odd\]Name" gives
      // "Software\Odd]Name"; the timestamp after it is ignored.
      if (!ReadEscaped(line, &pos, u']', &path)) return;
    } else {
      // The last "]" ends a regedit path; a line without one is skipped, and so are the values
      // below it.
      size_t end = line.rfind(u']');
      if (end == TextView::npos) return;
      TextView name = line.substr(1, end - 1);
      bool remove = !name.empty() && name[0] == u'-';
      if (remove) name.remove_prefix(1);
      constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
      // The root must end the name or be followed by "\", so "HKEY_LOCAL_MACHINE_X" is rejected;
      // the bare root gives an empty path.
      if (!StartsWithIgnoreCase(name, kRoot) ||
          (name.size() > kRoot.size() && name[kRoot.size()] != u'\\'))
        return;
      path = Text(name.substr(kRoot.size()));
      if (remove) {
        RemoveKeyTree(RegistryLookupPath(TextToCp1252(path)));
        return;
      }
    }
    // operator[] creates a missing key, and a repeated key line reopens the same values. The
    // pointer stays valid because std::map insertion does not move elements, and removals only
    // happen while it is null.
    current_ = &out_.keys[RegistryLookupPath(TextToCp1252(path))];
  }

  // Removes the key and every key below it (all keys, when it is the root).
  void RemoveKeyTree(const std::string& path) {
    // The empty path is the root itself, so removing it empties everything.
    if (path.empty()) {
      out_.keys.clear();
      return;
    }
    out_.keys.erase(path);
    // The trailing separator keeps a sibling such as "GONEX" from being removed along with "GONE".
    const std::string below = path + "\\";
    auto it = out_.keys.lower_bound(below);
    while (it != out_.keys.end() && it->first.starts_with(below)) it = out_.keys.erase(it);
  }

  void ParseValueLine(TextView line) {
    Text name;
    size_t pos = 1;
    // For "@" no name is read: `pos` is already past it and the name stays empty, the default
    // value.
    if (line[0] == u'"' && !ReadEscaped(line, &pos, u'"', &name)) return;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != u'=') return;
    Text data(Trim(line.substr(pos + 1)));
    // Continuation lines are consumed even when the key is skipped, so they are never read as
    // lines of their own.
    if (StartsWithIgnoreCase(data, "hex") && !JoinContinuationLines(&data)) return;
    if (current_ == nullptr) return;
    std::string key = UpperCase1252(TextToCp1252(name));
    // "-" deletes the value; an absent name is no error.
    if (Equals(data, "-")) {
      current_->erase(key);
      return;
    }
    RegistryValue value;
    // Data that does not parse leaves any earlier value of that name as it was.
    if (ParseData(data, &value)) (*current_)[key] = std::move(value);
  }

  // Hex data may go on over lines that end with "\"; false when the file ends before it does.
  bool JoinContinuationLines(Text* data) {
    while (!data->empty() && data->back() == u'\\') {
      data->pop_back();
      TextView next;
      if (!NextLine(&next)) return false;
      data->append(Trim(next));
    }
    return true;
  }

  bool ParseData(TextView data, RegistryValue* value) const {
    if (!data.empty() && data[0] == u'"') return ParseQuoted(data, 1, kRegSz, value);
    size_t pos = 0;
    if (StartsWithIgnoreCase(data, "dword:")) {
      pos = 6;
      uint32_t number = 0;
      // After "dword:" come 1 to 8 hex digits and nothing but blanks. The number is stored
      // little-endian: 7 becomes 07 00 00 00.
      if (!ReadHexNumber(data, &pos, &number) || !Trim(data.substr(pos)).empty()) return false;
      value->type = kRegDword;
      for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<char>(number >> (8 * i)));
      return true;
    }
    if (StartsWithIgnoreCase(data, "hex:")) return ParseHex(data.substr(4), kRegBinary, value);
    uint32_t type = 0;
    // "hex(b):" gives type 0xb, with the byte list after the colon.
    if (StartsWithIgnoreCase(data, "hex(") && ReadTypeNumber(data, 4, &pos, &type)) {
      return ParseHex(data.substr(pos), type, value);
    }
    // "str(n):" is accepted only in Wine files.
    if (Wine() && StartsWithIgnoreCase(data, "str(") && ReadTypeNumber(data, 4, &pos, &type) &&
        pos < data.size() && data[pos] == u'"') {
      return ParseQuoted(data, pos + 1, type, value);
    }
    return false;
  }

  // "(n):" — reads n from `start` and leaves `*pos` after the colon.
  static bool ReadTypeNumber(TextView data, size_t start, size_t* pos, uint32_t* type) {
    *pos = start;
    if (!ReadHexNumber(data, pos, type)) return false;
    if (*pos + 1 >= data.size() || data[*pos] != u')' || data[*pos + 1] != u':') return false;
    *pos += 2;
    return true;
  }

  bool ParseQuoted(TextView data, size_t pos, uint32_t type, RegistryValue* value) const {
    Text text;
    // After the closing quote only blanks may follow, so "abc" junk is rejected.
    if (!ReadEscaped(data, &pos, u'"', &text) || !Trim(data.substr(pos)).empty()) return false;
    value->type = type;
    value->data = TextToCp1252(text);
    return true;
  }

  bool ParseHex(TextView list, uint32_t type, RegistryValue* value) const {
    std::string bytes;
    if (!ParseHexBytes(list, &bytes)) return false;
    value->type = type;
    bool text = type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
    // String types given as hex are UTF-16LE except in REGEDIT4 files, where the bytes are already
    // Windows-1252. Terminating NULs are kept: "25,00,41,00,e4,00,00,00" gives "%A\xE4\0".
    if (text && out_.format != RegFileFormat::kRegedit4) {
      value->data = TextToCp1252(Utf16LeToText(bytes));
    } else {
      value->data = std::move(bytes);
    }
    return true;
  }

  Text text_;
  size_t pos_ = 0;
  RegFileContents out_;
  // Points into out_.keys at the values of the last valid key line; null before any, or after a
  // skipped, Wine-unparsable or removing key line.
  RegistryKeyValues* current_ = nullptr;
};

}  // namespace

RegFileContents ParseRegFile(std::string_view bytes) { return Parser(DecodeFile(bytes)).Run(); }

// Splits on "\", drops the empty pieces that leading, trailing or doubled separators make, and
// joins the rest with single separators. "\\Software\\\\Hintarium\\" gives "SOFTWARE\HINTARIUM";
// an empty key gives "".
std::string RegistryLookupPath(std::string_view key) {
  std::string path;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) {
      if (!path.empty()) path.push_back('\\');
      path.append(key.substr(start, end - start));
    }
    start = end + 1;
  }
  return UpperCase1252(std::move(path));
}

}  // namespace hintarium
