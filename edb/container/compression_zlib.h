#pragma once

// Level 1 of the compression layer: one zlib stream (deflate level 1, window bits 15, memory
// level 8, default strategy). zlib failures raise the two errors below, message "error".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/exception.h"

namespace hintarium::edb {

class ECompressionError : public Exception {
 public:
  ECompressionError() : Exception("error") {}
};

class EDecompressionError : public Exception {
 public:
  EDecompressionError() : Exception("error") {}
};

// The zlib stream of in[0..size); the buffer starts at size + size / 10 + 267 bytes cut down
// to a multiple of 256 and grows by 256 bytes whenever deflate runs out of room.
std::vector<uint8_t> ZlibCompress(const uint8_t* in, size_t size);

// The bytes of the zlib stream in[0..size); the buffer starts at `expected` bytes and grows by
// the input size raised to a multiple of 256 whenever it is full. Damaged or truncated
// streams raise EDecompressionError.
std::vector<uint8_t> ZlibDecompress(const uint8_t* in, size_t size, size_t expected);

}  // namespace hintarium::edb
