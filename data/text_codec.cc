/*
 * Converts text between Windows-1252 bytes and UTF-8 and folds letter case, all through one lazily
 * built table of the 256 bytes. The table is filled once from ICU's converter and the
 * byte-to-code-point mapping is inverted for the way back, so any code point missing from that
 * inverse map becomes '?'. Case folding maps each byte to the byte of its uppercase code point
 * when the code page holds one.
 */
#include "data/text_codec.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <unordered_map>
#include <vector>

namespace hintarium {
namespace {

// The code point of every Windows-1252 byte, from ICU's converter. The five bytes the code page
// leaves undefined keep their C1 control code point, as Windows itself maps them.
struct CodePage {
  // to_unicode gives the code point for each byte, from_unicode maps code points back to bytes,
  // and upper gives the uppercase byte for each byte.
  std::array<UChar, 256> to_unicode{};
  std::unordered_map<UChar32, char> from_unicode;
  std::array<unsigned char, 256> upper{};

  CodePage() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-1252", &status);
    for (int b = 0; b < 256; ++b) {
      UChar out[4] = {0};
      char in = static_cast<char>(b);
      UErrorCode s = U_ZERO_ERROR;
      int32_t n = conv ? ucnv_toUChars(conv, out, 4, &in, 1, &s) : 0;
      // A failed conversion, the U+FFFD replacement or a 0x1A substitute character all fall back
      // to the byte's own value as its code point.
      UChar cp = (U_SUCCESS(s) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A)
                     ? out[0]
                     : static_cast<UChar>(b);
      // Byte 0x1A is a real control character and maps to itself, which the substitute check above
      // would otherwise hide.
      if (b == 0x1A) cp = 0x1A;
      to_unicode[b] = cp;
      // emplace keeps the first byte for a code point, so if two bytes share one the lower byte
      // wins on the way back.
      from_unicode.emplace(cp, static_cast<char>(b));
    }
    if (conv) ucnv_close(conv);
    for (int b = 0; b < 256; ++b) {
      // The uppercase code point is mapped back through from_unicode; when the code page cannot
      // hold it, the byte stays as it is.
      auto it = from_unicode.find(u_toupper(to_unicode[b]));
      upper[b] = it == from_unicode.end() ? static_cast<unsigned char>(b)
                                          : static_cast<unsigned char>(it->second);
    }
  }
};

const CodePage& Table() {
  // A function-local static, so the table is built on first use and only once.
  static const CodePage table;
  return table;
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
  const CodePage& cp = Table();
  std::vector<UChar> wide(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    wide[i] = cp.to_unicode[static_cast<unsigned char>(bytes[i])];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // The first call only measures the UTF-8 length; it reports a buffer overflow, which is why
  // status is reset before the real conversion.
  u_strToUTF8(nullptr, 0, &length, wide.data(), static_cast<int32_t>(wide.size()), &status);
  std::string out(static_cast<size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, &length, wide.data(), static_cast<int32_t>(wide.size()), &status);
  return out;
}

std::string Utf8ToCp1252(const std::string& utf8) {
  const CodePage& cp = Table();
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Invalid UTF-8 is replaced by U+FFFD. No byte maps to that code point, so it comes out as '?'.
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                       nullptr, &status);
  // One extra unit leaves room for the terminating zero that ICU writes.
  std::vector<UChar> wide(static_cast<size_t>(length) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), length + 1, &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U16_NEXT joins surrogate pairs, so a character outside the BMP becomes one '?' and not two.
    U16_NEXT(wide.data(), i, length, c);
    auto it = cp.from_unicode.find(c);
    out.push_back(it == cp.from_unicode.end() ? '?' : it->second);
  }
  return out;
}

std::string UpperCase1252(std::string text) {
  const CodePage& cp = Table();
  for (char& c : text) c = static_cast<char>(cp.upper[static_cast<unsigned char>(c)]);
  return text;
}

// Only ASCII A to Z is lowered; bytes at or above 0x80 are left as they are.
std::string AsciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  // The lengths are checked first, so the comparison goes byte by byte through the upper table.
  if (a.size() != b.size()) return false;
  const CodePage& cp = Table();
  for (size_t i = 0; i < a.size(); ++i) {
    if (cp.upper[static_cast<unsigned char>(a[i])] != cp.upper[static_cast<unsigned char>(b[i])])
      return false;
  }
  return true;
}

}  // namespace hintarium
