#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hintarium {

// Base64 with '+' and '/', padded with '=' to whole groups of four, no line breaks.
std::string EncodeBase64(std::string_view bytes);
// The bytes back; padding may be left out. Text that is not Base64 gives nothing.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace hintarium
