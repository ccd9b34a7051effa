#pragma once

#include <cstddef>
#include <cstdint>

namespace hintarium::edb {

// Checksum types stored in page headers.
constexpr int kChecksumXor32 = 0;  // XOR of the little-endian 32-bit words; a tail is ignored
constexpr int kChecksumCrc16 = 1;  // CRC-16/ARC in the low 16 bits

// CRC-16/ARC: reflected polynomial 0x8005, start 0, no final XOR.
uint16_t Crc16Arc(const void* buffer, size_t size);

// Checksum of the given type; an unknown type gives 0.
int32_t Checksum(const void* buffer, size_t size, int type);
// True when the buffer's checksum equals `stored`; an unknown type always succeeds.
bool CheckChecksum(const void* buffer, size_t size, int type, int32_t stored);

}  // namespace hintarium::edb
