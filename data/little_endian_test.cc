/*
 * Checks the byte order of the integer and double store and load helpers: the bytes written must
 * come out low byte first, and each value must load back unchanged.
 */
#include "data/little_endian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace hintarium {
namespace {

TEST(LittleEndian, StoresLowByteFirstAndLoadsItBack) {
  uint8_t b[8] = {};
  StoreU32(b, 0x12345678u);
  // 0x12345678 lands as 78 56 34 12, with the least significant byte at the lowest address.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(LoadU32(b), 0x12345678u);
  StoreI32(b, -2);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(LoadI32(b), -2);
  // The same four bytes read as unsigned give the two's-complement pattern of -2, so the signed
  // and unsigned forms share one layout.
  EXPECT_EQ(LoadU32(b), 0xFFFFFFFEu);
  StoreU64(b, 0x0102030405060708u);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(LoadU64(b), 0x0102030405060708u);
  StoreI64(b, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(LoadI64(b), std::numeric_limits<int64_t>::min());
  // The sign bit of the most negative 64-bit value is in the last byte stored.
  EXPECT_EQ(b[7], 0x80);
}

TEST(LittleEndian, DoublesTravelAsTheirIeeeBits) {
  uint8_t b[9] = {};
  // Writing at b + 1 puts the eight bytes at an odd address, so the helpers must not need aligned
  // pointers.
  StoreF64(b + 1, 1.0);  // any alignment
  EXPECT_EQ(std::vector<uint8_t>(b + 1, b + 9),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  for (double value : {0.0, -0.0, 38961.5, -1e-300, std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::infinity()}) {
    StoreF64(b + 1, value);
    EXPECT_EQ(LoadF64(b + 1), value);
    // -0.0 compares equal to 0.0, so the sign bit is checked on its own to show that negative zero
    // survives.
    EXPECT_EQ(std::signbit(LoadF64(b + 1)), std::signbit(value));
  }
  // NaN never equals itself, so the round trip is checked with isnan and not with equality.
  StoreF64(b, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(LoadF64(b)));
}

}  // namespace
}  // namespace hintarium
