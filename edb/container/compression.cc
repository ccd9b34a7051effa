/*
 * Converts blob bytes to and from their stored form at four levels: Compress and Decompress choose
 * a plain copy, zlib or PPMd block framing, and the two exported functions wrap them, reset the
 * outputs, turn the caught exceptions into false and treat an empty result as failure. PPMd output
 * is a run of blocks, each a 4-byte length, the info word and the stream, which decoding walks
 * into a buffer bounded by the expected size.
 */
#include "edb/container/compression.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/compression_zlib.h"
#include "edb/container/ppmd.h"

namespace hintarium::edb {

namespace {

struct PpmdLevel {
  size_t block_size;
  int order;
  int memory_mb;
};

constexpr PpmdLevel kPpmdDefault{819200, 5, 20};
constexpr PpmdLevel kPpmdMax{1638400, 16, 50};

// Block after block: a 4-byte length placeholder, the info word and the stream, then the length.
// The buffer starts at in_size + in_size / 20 + 50 bytes and grows should the blocks not fit.
bool PpmdCompress(const uint8_t* in, size_t size, const PpmdLevel& level,
                  std::vector<uint8_t>& out) {
  out.reserve(size + size / 20 + 50);
  // An empty input runs no block and leaves out empty, which aaCompressBuffer reports as failure.
  for (size_t pos = 0; pos < size; pos += level.block_size) {
    size_t block = std::min(level.block_size, size - pos);
    size_t start = out.size();
    out.resize(start + 8);
    StoreU32(out.data() + start + 4, PpmdInfoWord(level.order, level.memory_mb));
    if (!PpmdEncode(in + pos, block, level.order, uint32_t(level.memory_mb) << 20, out))
      return false;
    // The length counts the info word and stream but not its own 4 bytes, which PpmdDecompress
    // steps over.
    StoreU32(out.data() + start, static_cast<uint32_t>(out.size() - start - 4));
  }
  return true;
}

// One framed stream into out[0..capacity): nothing when it is too short, of another variant
// or its memory can't be obtained.
size_t DecodeStream(const uint8_t* stream, size_t length, uint8_t* out, size_t capacity) {
  if (length < 4) return 0;
  uint32_t info = LoadU32(stream);
  // Bits 12-15 hold the variant as an offset from 'A', so only G (6) decodes; for 0x6134 the low
  // nibble 4 gives order 5 and bits 4-11, 0x13, give (19 + 1) << 20 bytes.
  if (((info >> 12) & 0xF) != 'G' - 'A') return 0;
  int order = static_cast<int>(info & 0xF) + 1;
  uint32_t memory = (((info >> 4) & 0xFF) + 1) << 20;
  return PpmdDecode(stream + 4, length - 4, order, memory, out, capacity);
}

// Walks the blocks; a length beyond the input decodes what is there and ends the walk.
size_t PpmdDecompress(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
  size_t produced = 0;
  size_t pos = 0;
  // A block that decodes nothing adds 0 and the walk goes on to the next length.
  while (size - pos >= 4 && produced < capacity) {
    uint32_t length = LoadU32(in + pos);
    pos += 4;
    // Clamping keeps pos within size, so a too large length decodes the rest of the input as one
    // stream.
    size_t available = std::min<size_t>(length, size - pos);
    produced += DecodeStream(in + pos, available, out + produced, capacity - produced);
    pos += available;
  }
  return produced;
}

bool Compress(const uint8_t* in, size_t size, std::vector<uint8_t>& out, TCompressionLevel level) {
  switch (level) {
    case clNone:
      out.assign(in, in + size);
      return true;
    case clFastest:
      out = ZlibCompress(in, size);
      return true;
    case clDefault:
      return PpmdCompress(in, size, kPpmdDefault, out);
    case clMax:
      return PpmdCompress(in, size, kPpmdMax, out);
  }
  return false;
}

bool Decompress(const uint8_t* in, size_t size, std::vector<uint8_t>& out, TCompressionLevel level,
                size_t expected) {
  switch (level) {
    case clNone:
      return false;
    case clFastest:
      out = ZlibDecompress(in, size, expected);
      return true;
    case clDefault:
    case clMax:
      // The expected size caps the output; the vector is then shrunk to what the blocks produced.
      out.resize(expected);
      out.resize(PpmdDecompress(in, size, out.data(), expected));
      return true;
  }
  return false;
}

}  // namespace

bool aaCompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                      TCompressionLevel level, size_t& out_size) {
  // Thrown before the outputs are cleared, so they stay as the caller left them.
  if (in_buf == nullptr) throw Exception("aaCompressBuffer - inBuf = nil");
  out_size = 0;
  out_buf.clear();
  bool done;
  try {
    done = Compress(in_buf, in_size, out_buf, level);
  } catch (const ECompressionError&) {
    done = false;
  } catch (const std::bad_alloc&) {
    done = false;
  }
  // Empty input at clNone or the PPMd levels succeeds in the coder but yields nothing, so it ends
  // here as false.
  if (!done || out_buf.empty()) {
    out_buf.clear();
    return false;
  }
  out_size = out_buf.size();
  return true;
}

bool aaDecompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                        TCompressionLevel level, size_t& out_size) {
  size_t expected = out_size;
  out_size = 0;
  out_buf.clear();
  if (expected == 0 || (in_buf == nullptr && in_size != 0)) return false;
  static const uint8_t kNothing = 0;
  // A null buffer of size 0 is given a real address so the decoders never see null.
  if (in_buf == nullptr) in_buf = &kNothing;
  bool done;
  try {
    done = Decompress(in_buf, in_size, out_buf, level, expected);
  } catch (const EDecompressionError&) {
    done = false;
  } catch (const std::bad_alloc&) {
    done = false;
  } catch (const std::length_error&) {
    done = false;
  }
  if (!done || out_buf.empty()) {
    out_buf.clear();
    return false;
  }
  out_size = out_buf.size();
  return true;
}

}  // namespace hintarium::edb
