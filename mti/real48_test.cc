/*
 * Checks the 6-byte real conversions against fixed byte patterns and bounds: rounding ties, carry
 * into the exponent, the smallest and largest storable values, overflow for values too large,
 * infinite or NaN, the error of a round trip, and which differences Real48Sign treats as zero.
 */
#include "mti/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace hintarium::mti {
namespace {

std::vector<uint8_t> Bytes(double v) {
  std::vector<uint8_t> b(6);
  DoubleToReal48(v, b.data());
  return b;
}

TEST(Real48Test, EncodesKnownValues) {
  // Example from the list: 5.0 is 1.25 * 2^2, so the exponent is 131 (0x83) and the fraction 0.25
  // * 2^39 = 2^37, whose bit lands as 0x20 in byte 5.
  struct Case {
    double value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {5.0, {0x83, 0, 0, 0, 0, 0x20}},
      {-0.0, {0, 0, 0, 0, 0, 0}},
      {1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}},      // smallest step
      {1.0 + std::ldexp(1.0, -40), {0x81, 0, 0, 0, 0, 0}},      // tie rounds to even
      {1.0 + 3 * std::ldexp(1.0, -41), {0x81, 1, 0, 0, 0, 0}},  // rounds up
      {2.0 - std::ldexp(1.0, -41), {0x82, 0, 0, 0, 0, 0}},      // carry into the exponent
      {std::ldexp(1.0, -128), {1, 0, 0, 0, 0, 0}},              // smallest value
      {std::ldexp(1.0, -129), {0, 0, 0, 0, 0, 0}},              // underflow to 0
      {1e-300, {0, 0, 0, 0, 0, 0}},
      {std::ldexp(2.0 - std::ldexp(1.0, -39), 126),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},  // largest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.value), c.bytes) << c.value;
    // 0.0 == -0.0 holds, so both zero cases expect a decoded 0.0; every other value must decode
    // from the listed bytes exactly as from a fresh encoding.
    EXPECT_EQ(Real48ToDouble(c.bytes.data()),
              c.value == -0.0 ? 0.0 : Real48ToDouble(Bytes(c.value).data()));
  }
  EXPECT_EQ(Real48ToDouble(Bytes(5.0).data()), 5.0);
  EXPECT_EQ(Real48ToDouble(Bytes(-1.0).data()), -1.0);
}

TEST(Real48Test, OverflowRaisesAndZeroExponentReadsAsZero) {
  for (double v :
       {std::ldexp(1.0, 127), 1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_THROW(Bytes(v), EOverflow) << v;
  // A zero exponent byte reads as 0 even with every fraction bit set.
  uint8_t junk[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Real48ToDouble(junk), 0.0);
}

TEST(Real48Test, RoundTripKeepsThirtyNineBits) {
  for (double v : {3.14159265358979, -2.5e-20, 1234567.891, 2.9, 1e38, -7.0 / 3}) {
    double back = Real48ToDouble(Bytes(v).data());
    // 39 fraction bits and rounding to nearest keep the error within half a step, at most |v| *
    // 2^-40.
    EXPECT_LE(std::fabs(back - v), std::fabs(v) * std::ldexp(1.0, -40)) << v;
  }
  // Truncating the decoded 2.9 times ten must still give 29.
  EXPECT_EQ(int(Real48ToDouble(Bytes(2.9).data()) * 10), 29);
}

TEST(Real48Test, DifferenceSignTreatsTinyDifferencesAsEqual) {
  EXPECT_EQ(Real48Sign(0), 0);
  // 2^-130 would need exponent -1, so it rounds to zero and counts as equal.
  EXPECT_EQ(Real48Sign(std::ldexp(1.0, -130)), 0);
  EXPECT_EQ(Real48Sign(-std::ldexp(1.0, -130)), 0);
  EXPECT_EQ(Real48Sign(1e-10), 1);
  EXPECT_EQ(Real48Sign(-1e-10), -1);
  EXPECT_EQ(Real48Sign(1e300), 1);  // never overflows
  EXPECT_EQ(Real48Sign(-std::numeric_limits<double>::infinity()), -1);
}

}  // namespace
}  // namespace hintarium::mti
