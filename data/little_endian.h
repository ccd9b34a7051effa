/*
 * Reads and writes fixed-width integers and doubles in little-endian byte order through raw byte
 * pointers, whatever the host's byte order. Each template copies the bytes into an array, reverses
 * it on a big-endian host and reinterprets it with std::bit_cast. The named wrappers fix the type,
 * so call sites need no template argument.
 */
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace hintarium {

// Little-endian loads and stores of the integers and doubles the stored files hold, on a
// machine of either byte order.
namespace little_endian {

template <typename T>
T Load(const uint8_t* p) {
  std::array<uint8_t, sizeof(T)> bytes;
  // memcpy lets p be unaligned; the caller must supply sizeof(T) readable bytes.
  std::memcpy(bytes.data(), p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return std::bit_cast<T>(bytes);
}

template <typename T>
void Store(uint8_t* p, T value) {
  auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  // Writes exactly sizeof(T) bytes, for example 8 for StoreF64.
  std::memcpy(p, bytes.data(), sizeof(T));
}

}  // namespace little_endian

inline uint32_t LoadU32(const uint8_t* p) { return little_endian::Load<uint32_t>(p); }
inline int32_t LoadI32(const uint8_t* p) { return little_endian::Load<int32_t>(p); }
inline uint64_t LoadU64(const uint8_t* p) { return little_endian::Load<uint64_t>(p); }
inline int64_t LoadI64(const uint8_t* p) { return little_endian::Load<int64_t>(p); }
inline double LoadF64(const uint8_t* p) { return little_endian::Load<double>(p); }

inline void StoreU32(uint8_t* p, uint32_t v) { little_endian::Store(p, v); }
inline void StoreI32(uint8_t* p, int32_t v) { little_endian::Store(p, v); }
inline void StoreU64(uint8_t* p, uint64_t v) { little_endian::Store(p, v); }
inline void StoreI64(uint8_t* p, int64_t v) { little_endian::Store(p, v); }
inline void StoreF64(uint8_t* p, double v) { little_endian::Store(p, v); }

}  // namespace hintarium
