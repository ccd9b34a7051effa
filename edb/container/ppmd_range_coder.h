#pragma once

// Carry-less range coder of the PPMd streams: 32-bit low value, a byte is shifted out whenever
// the top 8 bits of low are settled (top 2^24), and the range is cut back to the next 2^15
// boundary when it falls below 2^15. The decoder reads exactly the bytes the encoder wrote.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::edb {

class PpmdRangeEncoder {
 public:
  explicit PpmdRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  // Codes the interval [start, start + size) of `total`.
  void Encode(uint32_t start, uint32_t size, uint32_t total);
  // Codes the interval [start, start + size) of 2^shift.
  void EncodeShift(uint32_t start, uint32_t size, int shift);
  // Writes the final 4 bytes of low.
  void Flush();
  // True when a total was too large for the range; the output is then unusable.
  bool failed() const { return failed_; }

 private:
  void Normalize();

  std::vector<uint8_t>& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  bool failed_ = false;
};

class PpmdRangeDecoder {
 public:
  // Reads the first 4 bytes of the stream.
  PpmdRangeDecoder(const uint8_t* in, size_t size);

  // The count within `total` the next interval holds; >= total on damaged input.
  uint32_t GetFreq(uint32_t total);
  // The count within 2^shift the next interval holds.
  uint32_t GetShiftFreq(int shift);
  // Consumes the interval [start, start + size) found with the last Get call.
  void Decode(uint32_t start, uint32_t size);
  // True once the decoder wanted bytes beyond the stream or met an impossible total.
  bool damaged() const { return damaged_; }

 private:
  void Normalize();
  uint8_t NextByte();

  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  bool damaged_ = false;
};

}  // namespace hintarium::edb
