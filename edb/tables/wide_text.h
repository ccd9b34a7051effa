#pragma once

#include <cstdint>
#include <string>

namespace hintarium::edb {

// The UTF-16 units of a stored wide string: little-endian pairs up to the terminator or `size`
// bytes.
std::u16string StoredWide(const uint8_t* data, int32_t size);

// Windows-1252 text as UTF-16 units (characters without a form there become U+FFFD).
std::u16string TextToWide(const std::string& text);

// UTF-16 units as Windows-1252 text.
std::string WideToText(const std::u16string& units);

}  // namespace hintarium::edb
