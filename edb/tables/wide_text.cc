/*
 * Converts between stored little-endian UTF-16 bytes, Windows-1252 text and UTF-16 strings. It
 * goes through UTF-8 with ICU's substituting converters, so ill-formed sequences become U+FFFD
 * instead of stopping the conversion.
 */
#include "edb/tables/wide_text.h"

#include <unicode/ustring.h>

#include "data/text_codec.h"

namespace hintarium::edb {

std::u16string StoredWide(const uint8_t* data, int32_t size) {
  std::u16string units;
  // An odd last byte is ignored. Reading stops at the first zero unit, so an unterminated buffer
  // yields size/2 units.
  for (int32_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

std::u16string TextToWide(const std::string& text) {
  const std::string utf8 = Cp1252ToUtf8(text);
  // UTF-8 never needs more UTF-16 units than it has bytes, so utf8.size() units plus one for ICU's
  // terminator are enough.
  std::u16string units(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::u16string();
  units.resize(static_cast<size_t>(length));
  return units;
}

std::string WideToText(const std::u16string& units) {
  // A UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair becomes four bytes for
  // two units, so size*3+1 bytes fit.
  std::string utf8(units.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, units.data(),
                     static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string();
  utf8.resize(static_cast<size_t>(length));
  return Utf8ToCp1252(utf8);
}

}  // namespace hintarium::edb
