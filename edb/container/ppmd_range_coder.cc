/*
 * Implements the carry-less range coder. The encoder narrows [low, low + range) to each coded
 * interval and shifts out the top byte of low once it is settled. The decoder repeats the same
 * arithmetic on a 32-bit code window of the input, so every GetFreq or GetShiftFreq must be
 * followed by a Decode of the interval it selects.
 */
#include "edb/container/ppmd_range_coder.h"

namespace hintarium::edb {

namespace {
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
}  // namespace

void PpmdRangeEncoder::Encode(uint32_t start, uint32_t size, uint32_t total) {
  // A zero total, or one larger than range, leaves range zero; range 1 keeps the arithmetic
  // defined while the flag marks the output unusable.
  range_ = total == 0 ? 0 : range_ / total;
  if (range_ == 0) {
    failed_ = true;
    range_ = 1;
  }
  low_ += start * range_;
  range_ *= size;
  Normalize();
}

void PpmdRangeEncoder::EncodeShift(uint32_t start, uint32_t size, int shift) {
  range_ >>= shift;
  low_ += start * range_;
  range_ *= size;
  Normalize();
}

void PpmdRangeEncoder::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) break;
      // Shrinks range to end at the next 2^15 boundary so the top byte settles without a carry;
      // low ending in 0x7F00 gives range 0x100.
      range_ = (0u - low_) & (kBottom - 1);
    }
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  }
}

void PpmdRangeEncoder::Flush() {
  for (int i = 0; i < 4; ++i) {
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
}

PpmdRangeDecoder::PpmdRangeDecoder(const uint8_t* in, size_t size) : in_(in), size_(size) {
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
}

uint8_t PpmdRangeDecoder::NextByte() {
  if (pos_ < size_) return in_[pos_++];
  damaged_ = true;
  return 0;
}

uint32_t PpmdRangeDecoder::GetFreq(uint32_t total) {
  range_ = total == 0 ? 0 : range_ / total;
  if (range_ == 0) {
    damaged_ = true;
    range_ = 1;
    // Returns total, which matches no symbol's interval.
    return total;
  }
  return (code_ - low_) / range_;
}

uint32_t PpmdRangeDecoder::GetShiftFreq(int shift) {
  range_ >>= shift;
  return (code_ - low_) / range_;
}

void PpmdRangeDecoder::Decode(uint32_t start, uint32_t size) {
  low_ += start * range_;
  range_ *= size;
  Normalize();
}

void PpmdRangeDecoder::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) break;
      range_ = (0u - low_) & (kBottom - 1);
    }
    code_ = (code_ << 8) | NextByte();
    low_ <<= 8;
    range_ <<= 8;
  }
}

}  // namespace hintarium::edb
