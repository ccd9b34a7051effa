/*
 * Converts bytes to text and back in one of six formats chosen by an integer code: a plain copy,
 * uppercase or lowercase hex, MIME Base64 through the data library, and line-based UU and XX
 * coding. StrToFormat and FormatToStr first map kFormatDefault to kFormatMIME64 through Resolve,
 * then switch to the matching encoder or decoder. An unknown code falls to StringFormatName, which
 * raises EStringFormat naming the raw code. Decoders report bad text through Invalid, whose
 * message carries the format's name.
 */
#include "edb/container/string_format.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/base64.h"

namespace hintarium::edb {
namespace {

// The alphabet for XX coding. A character's index here is its 6-bit value, so XXValue is a lookup
// by position.
constexpr std::string_view kXX = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// UU and XX text is a run of lines without separators: a length character (bytes on the
// line, at most 45) followed by the line's groups of four characters.
constexpr size_t kLineBytes = 45;

int Resolve(int format) { return format == kFormatDefault ? kFormatMIME64 : format; }

[[noreturn]] void Invalid(int format) {
  throw EStringFormat("Input is not an valid " + StringFormatName(format) + " Format.");
}

// Zero is written as a backquote, not a space, and 1..63 become 0x21..0x5F. The same mapping
// writes the line-length character, so a 3-byte line starts with '#'.
char UUChar(int v) { return v == 0 ? '`' : static_cast<char>(0x20 + v); }

int UUValue(char c) {
  // Both backquote and space decode to zero, so UU text that uses spaces for zero is accepted as
  // well.
  if (c == '`' || c == ' ') return 0;
  if (c > 0x20 && c < 0x60) return c - 0x20;
  return -1;
}

int XXValue(char c) {
  size_t pos = kXX.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Three bytes (n of them real) as four 6-bit values.
void Split(const uint8_t* p, size_t n, int out[4]) {
  // Missing bytes count as zero. For "Cat" (0x43 0x61 0x74), v is 0x436174, which splits into 16,
  // 54, 5 and 52. In UU these become "0V%T", and the test expects exactly that.
  uint32_t v = (p[0] << 16) | ((n > 1 ? p[1] : 0) << 8) | (n > 2 ? p[2] : 0);
  for (int i = 0; i < 4; ++i) out[i] = (v >> (18 - 6 * i)) & 0x3F;
}

std::string EncodeHex(const uint8_t* p, size_t n, const char* digits) {
  std::string text;
  text.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    text += digits[p[i] >> 4];
    text += digits[p[i] & 0xF];
  }
  return text;
}

std::string DecodeHex(std::string_view text, int format) {
  if (text.size() % 2 != 0) Invalid(format);
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) Invalid(format);
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return bytes;
}

std::string EncodeLines(const uint8_t* p, size_t n, bool uu) {
  auto put = [uu](int v) { return uu ? UUChar(v) : kXX[v]; };
  std::string text;
  for (size_t line = 0; line < n; line += kLineBytes) {
    // The length is the smaller of the remaining bytes and 45. For 46 bytes, this gives one line
    // of 45 and one of 1.
    size_t len = n - line < kLineBytes ? n - line : kLineBytes;
    text += put(static_cast<int>(len));
    for (size_t i = 0; i < len; i += 3) {
      int v[4];
      // A short final group is zero-padded and still written as four characters. The decoder
      // depends on the line's length character to drop the padding again.
      Split(p + line + i, len - i < 3 ? len - i : 3, v);
      for (int k = 0; k < 4; ++k) text += put(v[k]);
    }
  }
  return text;
}

std::string DecodeLines(std::string_view text, int format) {
  bool uu = format == kFormatUU;
  auto value = [uu](char c) { return uu ? UUValue(c) : XXValue(c); };
  std::string bytes;
  size_t pos = 0;
  while (pos < text.size()) {
    int len = value(text[pos++]);
    // Encoders never write a zero-length line, so only lengths 1 to 45 are valid. Empty text never
    // enters the loop and decodes to an empty string.
    if (len <= 0 || len > static_cast<int>(kLineBytes)) Invalid(format);
    // The number of characters is ceil(len/3)*4: a length of 1 or 3 needs 4 characters, and 45
    // needs 60.
    size_t chars = (static_cast<size_t>(len) + 2) / 3 * 4;
    // This keeps the reads below inside the text. For "#0V%", the length 3 needs 4 characters but
    // only 3 remain, so the text is rejected.
    if (text.size() - pos < chars) Invalid(format);
    std::string line;
    for (size_t i = 0; i < chars; i += 4) {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) {
        int d = value(text[pos + i + k]);
        if (d < 0) Invalid(format);
        v = (v << 6) | static_cast<uint32_t>(d);
      }
      line += static_cast<char>(v >> 16);
      line += static_cast<char>((v >> 8) & 0xFF);
      line += static_cast<char>(v & 0xFF);
    }
    // Only len bytes are kept, which drops the zero bytes that padded the last group.
    bytes.append(line, 0, static_cast<size_t>(len));
    pos += chars;
  }
  return bytes;
}

}  // namespace

std::string StringFormatName(int format) {
  // Resolve makes kFormatDefault report "MIME Base 64". The error for an unknown code shows the
  // value as passed in.
  switch (Resolve(format)) {
    case kFormatCopy:
      return "copy Input to Output";
    case kFormatHEX:
      return "Hexadecimal";
    case kFormatHEXL:
      return "Hexadecimal lowercase";
    case kFormatMIME64:
      return "MIME Base 64";
    case kFormatUU:
      return "UU Coding";
    case kFormatXX:
      return "XX Coding";
    default:
      throw EStringFormat("String Format \"" + std::to_string(format) + "\" not exists.");
  }
}

std::string StrToFormat(const void* data, size_t length, int format) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  switch (Resolve(format)) {
    case kFormatCopy:
      return std::string(reinterpret_cast<const char*>(p), length);
    case kFormatHEX:
      return EncodeHex(p, length, "0123456789ABCDEF");
    case kFormatHEXL:
      return EncodeHex(p, length, "0123456789abcdef");
    case kFormatMIME64:
      return EncodeBase64(std::string_view(reinterpret_cast<const char*>(p), length));
    case kFormatUU:
      return EncodeLines(p, length, true);
    case kFormatXX:
      return EncodeLines(p, length, false);
    default:
      // StringFormatName covers the same codes, so for any code reaching this branch it raises
      // EStringFormat.
      StringFormatName(format);  // raises for the unknown code
  }
  return {};
}

std::string StrToFormat(const std::string& data, int format) {
  return StrToFormat(data.data(), data.size(), format);
}

std::string FormatToStr(const void* text, size_t length, int format) {
  std::string_view t(static_cast<const char*>(text), length);
  // f holds the resolved code, so the default format reaches the MIME case, and decoder errors
  // name the resolved format.
  switch (int f = Resolve(format)) {
    case kFormatCopy:
      return std::string(t);
    case kFormatHEX:
    case kFormatHEXL:
      return DecodeHex(t, f);
    case kFormatMIME64:
      // DecodeBase64 gives no value for text it rejects. Invalid then throws, so control never
      // falls into the UU case below.
      if (std::optional<std::string> bytes = DecodeBase64(t)) return *bytes;
      Invalid(f);
    case kFormatUU:
    case kFormatXX:
      return DecodeLines(t, f);
    default:
      StringFormatName(format);
  }
  return {};
}

std::string FormatToStr(const std::string& text, int format) {
  return FormatToStr(text.data(), text.size(), format);
}

}  // namespace hintarium::edb
