#include "edb/container/checksum.h"

#include <array>
#include <bit>
#include <cstring>

namespace hintarium::edb {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// Eight bytes at a time on a little-endian processor: the XOR of the 64-bit words folds to
// the XOR of their 32-bit halves.
// XOR of the 16-byte blocks from the start, 64 bytes per step (the same words, folded in
// another order: XOR doesn't care), as two 64-bit lanes.
typedef uint64_t Lanes __attribute__((vector_size(32)));
__attribute__((target_clones("avx2", "default"))) size_t XorBlocks(const uint8_t* p, size_t size,
                                                                   uint64_t& a, uint64_t& b) {
  Lanes x{}, y{};
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    Lanes u, v;
    std::memcpy(&u, p + i, 32);
    std::memcpy(&v, p + i + 32, 32);
    x ^= u;
    y ^= v;
  }
  x ^= y;
  a ^= x[0] ^ x[2];
  b ^= x[1] ^ x[3];
  return i;
}

int32_t Xor32(const uint8_t* p, size_t size) {
  uint32_t sum = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t a = 0, b = 0;
    i = XorBlocks(p, size, a, b);
    for (; i + 16 <= size; i += 16) {
      uint64_t x, y;
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, p + i + 8, 8);
      a ^= x;
      b ^= y;
    }
    a ^= b;
    sum = static_cast<uint32_t>(a) ^ static_cast<uint32_t>(a >> 32);
  }
  for (; i + 4 <= size; i += 4) {
    sum ^= p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace

uint16_t Crc16Arc(const void* buffer, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrc16Table[(crc ^ p[i]) & 0xFF];
  return crc;
}

int32_t Checksum(const void* buffer, size_t size, int type) {
  switch (type) {
    case kChecksumXor32:
      return Xor32(static_cast<const uint8_t*>(buffer), size);
    case kChecksumCrc16:
      return Crc16Arc(buffer, size);
    default:
      return 0;
  }
}

bool CheckChecksum(const void* buffer, size_t size, int type, int32_t stored) {
  if (type != kChecksumXor32 && type != kChecksumCrc16) return true;
  return Checksum(buffer, size, type) == stored;
}

}  // namespace hintarium::edb
