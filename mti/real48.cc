/*
 * Converts doubles to and from the 6-byte real: Pack does the shared work of splitting a finite
 * double into sign, biased exponent and a 39-bit fraction rounded to nearest, which DoubleToReal48
 * stores byte by byte and Real48Sign uses only to ask whether a difference rounds to zero.
 */
#include "mti/real48.h"

#include <cmath>
#include <cstring>

namespace hintarium::mti {

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;

struct Packed {
  int exponent = 0;  // 0 means the value 0
  uint64_t fraction = 0;
  bool negative = false;
  bool overflow = false;
};

// Splits a finite double into the 6-byte format's exponent and rounded fraction.
Packed Pack(double value) {
  Packed p;
  if (value == 0) return p;
  if (!std::isfinite(value)) {
    p.overflow = true;
    return p;
  }
  p.negative = std::signbit(value);
  int exp2 = 0;
  double mantissa = std::frexp(std::fabs(value), &exp2);  // [0.5, 1)
  // mantissa * 2^exp2 = (1 + f) * 2^(exp2 - 1)
  double scaled = std::ldexp(mantissa, kFractionBits + 1);  // [2^39, 2^40), exact
  // Example: 1 + 3 * 2^-41 has mantissa 0.5 + 3 * 2^-42 and exp2 1, so scaled is 2^39 + 0.75,
  // rounding to 2^39 + 1: fraction 1, exponent 1 - 1 + 129 = 129.
  double rounded = std::nearbyint(scaled);                  // ties to even
  uint64_t whole = static_cast<uint64_t>(rounded);
  int exponent = exp2 - 1 + kBias;
  // Rounding up from just below a power of two reaches 2^40: 2 - 2^-41 gives scaled 2^40 - 0.25,
  // which rounds to 2^40, so the fraction becomes 0 and the exponent grows from 129 to 130.
  if (whole == (uint64_t(1) << (kFractionBits + 1))) {
    whole >>= 1;
    ++exponent;
  }
  // No denormals: 2^-128 still gets exponent 1, while 2^-129 gets 0 and becomes zero.
  if (exponent < 1) return Packed{};
  // 2^127 needs exponent 256, one more than the byte holds.
  if (exponent > 255) {
    p.overflow = true;
    return p;
  }
  p.exponent = exponent;
  p.fraction = whole - (uint64_t(1) << kFractionBits);
  return p;
}

}  // namespace

double Real48ToDouble(const uint8_t* b) {
  // An exponent byte of 0 means zero whatever the fraction bytes hold.
  if (b[0] == 0) return 0;
  uint64_t fraction = uint64_t(b[1]) | uint64_t(b[2]) << 8 | uint64_t(b[3]) << 16 |
                      uint64_t(b[4]) << 24 | uint64_t(b[5] & 0x7F) << 32;
  double value = std::ldexp(1.0 + std::ldexp(double(fraction), -kFractionBits), b[0] - kBias);
  return (b[5] & 0x80) ? -value : value;
}

void DoubleToReal48(double value, uint8_t* b) {
  Packed p = Pack(value);
  if (p.overflow) throw EOverflow();
  std::memset(b, 0, 6);
  if (p.exponent == 0) return;
  b[0] = uint8_t(p.exponent);
  for (int i = 0; i < 5; ++i) b[1 + i] = uint8_t(p.fraction >> (8 * i));
  if (p.negative) b[5] |= 0x80;
}

int Real48Sign(double difference) {
  if (std::isnan(difference)) return 0;
  Packed p = Pack(difference);
  // A NaN was answered above because Pack reports it as overflow; overflowing differences are not
  // zero and take the double's own sign.
  if (!p.overflow && p.exponent == 0) return 0;
  return difference < 0 ? -1 : 1;
}

}  // namespace hintarium::mti
