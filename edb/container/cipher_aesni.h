#pragma once

#include <cstddef>
#include <cstdint>

namespace hintarium::edb::aesni {

// True when the processor has the AES instructions (x86 only).
bool Available();

// Chaining mode 0 over `blocks` whole 16-byte blocks with the processor's AES instructions
// on the engine's expanded keys; `feedback` is F on entry and on return. In place allowed.
void EncodeBlocks(const uint32_t* enc_key, int rounds, uint8_t* feedback, const uint8_t* in,
                  uint8_t* out, size_t blocks);
// Chaining mode 0 from `vector` over `lanes` (at most kMaxLanes) separate buffers of
// `blocks` whole blocks each, in place, side by side; the final F of buffer j goes to
// feedbacks + 16 * j.
constexpr size_t kMaxLanes = 8;
void EncodeLanes(const uint32_t* enc_key, int rounds, const uint8_t* vector,
                 uint8_t* const* buffers, size_t lanes, size_t blocks, uint8_t* feedbacks);
// `dec_key` is the equivalent-inverse-cipher schedule.
void DecodeBlocks(const uint32_t* dec_key, int rounds, uint8_t* feedback, const uint8_t* in,
                  uint8_t* out, size_t blocks);

}  // namespace hintarium::edb::aesni
