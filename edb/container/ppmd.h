#pragma once

// PPMd variant G streams: the range-coded bytes of one block, closed by the end marker and
// the coder's final 4 bytes. Model memory is obtained when a stream starts and released when
// it ends.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::edb {

// Info word at the head of a framed stream: order - 1, memory in MB - 1, variant letter - 'A'.
uint32_t PpmdInfoWord(int order, int memory_mb);

// Appends the coded form of `size` bytes to `out`; false when the model memory can't be
// obtained or the model can't code the input.
bool PpmdEncode(const uint8_t* in, size_t size, int order, uint32_t memory,
                std::vector<uint8_t>& out);

// Decodes the stream in[0..size) into out[0..capacity); returns the number of bytes produced.
// Decoding stops at the end marker, when the buffer is full, or at the first sign of damage
// (the bytes decoded so far are kept); 0 when the memory can't be obtained.
size_t PpmdDecode(const uint8_t* in, size_t size, int order, uint32_t memory, uint8_t* out,
                  size_t capacity);

}  // namespace hintarium::edb
