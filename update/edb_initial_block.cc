/*
 * Parses a 32-digit hex string into a 16-byte block and installs it as the engine's initial block;
 * an empty string restores the built-in block. Invalid input throws before SetEngineInitialBlock
 * is called.
 */
#include "update/edb_initial_block.h"

#include <array>
#include <cstdint>

#include "data/exception.h"
#include "edb/container/cipher.h"

namespace hintarium {

using edb::kEngineInitialBlock;
using edb::SetEngineInitialBlock;

namespace {

// Accepts both letter cases; -1 marks any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void UseEdbInitialBlock(const std::string& hex, const std::string& source) {
  if (hex.empty()) {
    SetEngineInitialBlock(kEngineInitialBlock);
    return;
  }
  std::array<uint8_t, 16> block{};
  // The length is checked first, so a 31-digit string skips the loop entirely.
  bool valid = hex.size() == 32;
  for (size_t i = 0; valid && i < 16; ++i) {
    int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    // Each byte joins two digits: "1A" gives 1 << 4 | 10 = 26.
    block[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (!valid) {
    throw Exception(
        source +
        " must be 32 hexadecimal digits (16 bytes), or empty for the built-in initial block");
  }
  SetEngineInitialBlock(block);
}

}  // namespace hintarium
