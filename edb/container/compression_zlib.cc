/*
 * Wraps zlib for the fastest level: compression reuses one deflate state per thread and grows its
 * output in 256-byte steps until deflate reports the stream end, while decompression uses a fresh
 * inflate state per call, closed by StreamGuard on every exit, and grows its output by the input
 * size rounded up to 256. Any other zlib result becomes ECompressionError or EDecompressionError.
 */
#include "edb/container/compression_zlib.h"

#include <zlib.h>

#include <climits>

namespace hintarium::edb {

namespace {

constexpr int kDeflateLevel = 1;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// Rounds up to a multiple of 256: 300 becomes 512.
size_t RoundUp256(size_t size) { return (size + 255) & ~size_t{255}; }

// Ends the zlib stream however the operation leaves.
template <int (*End)(z_stream*)>
struct StreamGuard {
  z_stream* stream;
  ~StreamGuard() { End(stream); }
};

// One deflate state per thread, reset for each buffer: a fresh state costs its window and hash
// tables (about 270 KB) in allocations for every value stored, and a reset state codes the
// same bytes as a fresh one.
class DeflateStream {
 public:
  ~DeflateStream() {
    if (ready_) deflateEnd(&zs_);
  }
  z_stream& Fresh() {
    // A state that cannot be reset is ended and built anew below.
    if (ready_ && deflateReset(&zs_) != Z_OK) {
      deflateEnd(&zs_);
      ready_ = false;
    }
    if (!ready_) {
      // Zeroed fields leave zalloc and zfree null, so zlib uses its default allocators.
      zs_ = z_stream{};
      if (deflateInit2(&zs_, kDeflateLevel, Z_DEFLATED, kWindowBits, kMemoryLevel,
                       Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ECompressionError();
      }
      ready_ = true;
    }
    return zs_;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
};

}  // namespace

std::vector<uint8_t> ZlibCompress(const uint8_t* in, size_t size) {
  // avail_in is a uInt, so larger inputs cannot be passed in one call.
  if (size > UINT_MAX) throw ECompressionError();
  thread_local DeflateStream stream;
  z_stream& zs = stream.Fresh();
  // For 1000 bytes: 1000 + 100 + 267 = 1367, cut to 1280.
  std::vector<uint8_t> out((size + size / 10 + 267) & ~size_t{255});
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(size);
  for (;;) {
    // Pointers are rebuilt from total_out each pass because resizing may move the buffer.
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    int result = deflate(&zs, Z_FINISH);
    if (result == Z_STREAM_END) break;
    // Going on is allowed only when deflate filled the buffer; any other stop is an error.
    if ((result != Z_OK && result != Z_BUF_ERROR) || zs.avail_out != 0) throw ECompressionError();
    out.resize(out.size() + 256);
  }
  out.resize(zs.total_out);
  return out;
}

std::vector<uint8_t> ZlibDecompress(const uint8_t* in, size_t size, size_t expected) {
  if (size > UINT_MAX) throw EDecompressionError();
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EDecompressionError();
  StreamGuard<inflateEnd> guard{&zs};
  const size_t growth = size == 0 ? 256 : RoundUp256(size);
  std::vector<uint8_t> out(expected);
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(size);
  for (;;) {
    // Grows only when full, so a small expected size still works; once the input is used up,
    // inflate returns Z_BUF_ERROR and that throws.
    if (zs.total_out == out.size()) out.resize(out.size() + growth);
    size_t room = out.size() - zs.total_out;
    zs.next_out = out.data() + zs.total_out;
    // avail_out is a uInt, so room beyond UINT_MAX is given over several passes.
    zs.avail_out = static_cast<uInt>(room < UINT_MAX ? room : UINT_MAX);
    int result = inflate(&zs, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) throw EDecompressionError();
  }
  out.resize(zs.total_out);
  return out;
}

}  // namespace hintarium::edb
