// Feeds arbitrary bytes to the compression layer. The first byte picks what is done:
//   bits 0-1  level (aaCompressBuffer / aaDecompressBuffer modes)
//   bits 2-3  0: decompress the rest at that level; 1: compress it and check the round trip;
//             2: decode the rest as a bare PPMd stream; 3: bare PPMd round trip
//   bits 4-7  PPMd order - 1 (bare modes)
// The next two bytes give the expected size (levels) or the model memory in 16 KB steps
// (bare modes: small models restart often and are quick to set up).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edb/container/compression.h"
#include "edb/container/ppmd.h"

namespace {

using hintarium::edb::TCompressionLevel;
using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
  if (!condition) abort();
}

void DecompressLevel(TCompressionLevel level, const uint8_t* in, size_t size, size_t expected) {
  Bytes out;
  size_t out_size = expected;
  bool done = hintarium::edb::aaDecompressBuffer(in, size, out, level, out_size);
  Check(done == !out.empty() && out_size == out.size());
  if (level != hintarium::edb::clFastest) Check(out.size() <= expected);
}

void RoundTripLevel(TCompressionLevel level, const uint8_t* in, size_t size) {
  Bytes packed, out;
  size_t packed_size = 0;
  bool done = hintarium::edb::aaCompressBuffer(in, size, packed, level, packed_size);
  Check(done == (size > 0 || level == hintarium::edb::clFastest) && packed_size == packed.size());
  if (!done || level == hintarium::edb::clNone) return;
  size_t out_size = size == 0 ? 1 : size;
  bool back =
      hintarium::edb::aaDecompressBuffer(packed.data(), packed.size(), out, level, out_size);
  Check(size == 0 ? !back : back && out == Bytes(in, in + size));
}

void DecodeBare(int order, uint32_t memory, const uint8_t* in, size_t size) {
  Bytes out(4 * size + 64);
  Check(hintarium::edb::PpmdDecode(in, size, order, memory, out.data(), out.size()) <= out.size());
}

void RoundTripBare(int order, uint32_t memory, const uint8_t* in, size_t size) {
  Bytes stream;
  Check(hintarium::edb::PpmdEncode(in, size, order, memory, stream));
  Bytes out(size + 1);
  Check(hintarium::edb::PpmdDecode(stream.data(), stream.size(), order, memory, out.data(),
                                   out.size()) == size);
  Check(std::equal(in, in + size, out.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto level = static_cast<TCompressionLevel>(data[0] & 3);
  const int mode = (data[0] >> 2) & 3;
  const int order = (data[0] >> 4) + 1;
  const size_t parameter = data[1] | size_t{data[2]} << 8;
  const uint32_t memory = static_cast<uint32_t>(1 + (parameter & 63)) << 14;
  const uint8_t* body = data + 3;
  const size_t body_size = size - 3;
  switch (mode) {
    case 0:
      DecompressLevel(level, body, body_size, parameter);
      break;
    case 1:
      RoundTripLevel(level, body, body_size);
      break;
    case 2:
      DecodeBare(order, memory, body, body_size);
      break;
    case 3:
      RoundTripBare(order, memory, body, body_size);
      break;
  }
  return 0;
}
