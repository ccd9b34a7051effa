#include "edb/container/checksum.h"

#include <array>

namespace hintarium {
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

int32_t Xor32(const uint8_t* p, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) {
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

}  // namespace hintarium
