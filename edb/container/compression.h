#pragma once

// The compression layer of blob values: one pair of buffer operations over four levels.
//
//   clNone     bytes unchanged
//   clFastest  one zlib stream, deflate level 1
//   clDefault  PPMd variant G, order 5, 20 MB, in blocks of 819200 input bytes
//   clMax      PPMd variant G, order 16, 50 MB, in blocks of 1638400 input bytes
//
// A PPMd block is stored as its int32 little-endian length L and L bytes of stream, which
// start with the 4-byte info word (0x6134 for clDefault, 0x631F for clMax). The uncompressed
// size is not stored here; the caller keeps it and gives it back when decompressing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::edb {

enum TCompressionLevel : uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

// Compresses in_buf[0..in_size) at `level` into a new out_buf of out_size bytes. True when
// out_size > 0; false for an unknown level or any failure inside (then out_buf is empty and
// out_size 0). A null in_buf raises "aaCompressBuffer - inBuf = nil" (also for size 0).
bool aaCompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                      TCompressionLevel level, size_t& out_size);

// Decompresses in_buf[0..in_size) made at `level`. On entry out_size holds the expected
// uncompressed size (not 0); on success it holds the produced size and out_buf the bytes.
// clNone, an expected size of 0, damage that leaves nothing decoded and every failure give
// false (out_buf empty, out_size 0). PPMd levels never produce more than the expected size
// and keep what damaged blocks decoded before the damage.
bool aaDecompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                        TCompressionLevel level, size_t& out_size);

}  // namespace hintarium::edb
