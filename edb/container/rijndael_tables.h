#pragma once

#include <array>
#include <cstdint>

namespace hintarium::edb::rijndael {

// S-boxes and the four round tables for each direction. Words are little-endian columns:
// byte 0 (the low byte) is row 0.
struct Tables {
  std::array<uint8_t, 256> sbox;
  std::array<uint8_t, 256> inv_sbox;
  std::array<std::array<uint32_t, 256>, 4> te;  // SubBytes + MixColumns, rotated per row
  std::array<std::array<uint32_t, 256>, 4> td;  // InvSubBytes + InvMixColumns
};

extern const Tables kTables;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return result;
}

inline uint32_t SubWord(uint32_t w) {
  const auto& s = kTables.sbox;
  return s[w & 0xFF] | (s[(w >> 8) & 0xFF] << 8) | (s[(w >> 16) & 0xFF] << 16) |
         (static_cast<uint32_t>(s[w >> 24]) << 24);
}

}  // namespace hintarium::edb::rijndael
