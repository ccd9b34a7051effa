/*
 * Converts bytes to standard Base64 text with '=' padding and back, both using the same
 * 64-character alphabet.
 */
#include "data/base64.h"

#include <cstdint>

namespace hintarium {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  std::string text;
  text.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    size_t take = n - i < 3 ? n - i : 3;
    uint32_t v = (p[i] << 16) | ((take > 1 ? p[i + 1] : 0) << 8) | (take > 2 ? p[i + 2] : 0);
    // Each group of up to three bytes gives take+1 characters, then '=' for the rest: one byte
    // gives two characters and "==".
    for (size_t k = 0; k < 4; ++k) text += k <= take ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') --end;
  if (end < text.size() && text.size() % 4 != 0) return std::nullopt;
  if (end % 4 == 1) return std::nullopt;
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    size_t v = kAlphabet.find(text[i]);
    if (v == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Each full byte is taken from the top of the accumulated bits; the bits left over at the end
    // are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace hintarium
