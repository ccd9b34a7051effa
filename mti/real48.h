#pragma once

#include <cstdint>

#include "data/exception.h"

namespace hintarium::mti {

// A value too large for the 6-byte real format.
class EOverflow : public Exception {
 public:
  EOverflow() : Exception("Floating point overflow") {}
};

// The 48-bit real of definition files and "R" fields: byte 0 the exponent (bias 129, 0 means
// zero), bytes 1-5 a 39-bit fraction, least significant first, the sign in the top bit of byte 5.
double Real48ToDouble(const uint8_t* bytes);
// Rounds to nearest (ties to even); too small becomes 0; too large, infinite or NaN throws
// EOverflow.
void DoubleToReal48(double value, uint8_t* bytes);
// Sign of a difference as the engine compares numbers: -1, 0 or 1, where differences that round
// to zero in the 6-byte format count as equal. Never throws.
int Real48Sign(double difference);

}  // namespace hintarium::mti
