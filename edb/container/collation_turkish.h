#pragma once

#include <array>
#include <cstdint>

namespace hintarium::edb {

// The engine's fixed tables for a Turkish user locale, indexed by byte value of Windows
// code page 1254: collation rank (a permutation of 0-255), upper-case byte, lower-case byte.
// Fixed rather than asked from the system so that stored indexes keep their order.
extern const std::array<uint8_t, 256> kTurkishRank;
extern const std::array<uint8_t, 256> kTurkishUpper;
extern const std::array<uint8_t, 256> kTurkishLower;

}  // namespace hintarium::edb
