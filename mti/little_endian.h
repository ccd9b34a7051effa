/*
 * Reads and writes 32-bit integers and 64-bit doubles one byte at a time, least significant byte
 * first. The stored layout therefore does not depend on the host's byte order. PutI32(p, -2), for
 * example, writes FE FF FF FF. Doubles are moved as their 64-bit pattern through memcpy.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace hintarium {

// Little-endian access to the integers and doubles stored in the table files.
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

inline void PutI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline double GetF64(const uint8_t* p) {
  uint64_t bits = 0;
  // Byte 7 is shifted in first, so it ends up as the top byte of the bit pattern.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void PutF64(uint8_t* p, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

}  // namespace hintarium
