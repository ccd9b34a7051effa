#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hintarium::edb {

// Fills memory that held key material; the barrier keeps the compiler from dropping the
// writes as dead stores.
inline void WipeBytes(void* memory, size_t size, uint8_t value) {
  std::memset(memory, value, size);
  asm volatile("" : : "r"(memory) : "memory");
}

}  // namespace hintarium::edb
