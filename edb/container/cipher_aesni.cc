/*
 * Runs chaining mode 0 on whole blocks with the x86 AES instructions, reading round keys straight
 * from the schedules cipher.cc builds. Encoding chains one block into the next, so it is serial
 * within a buffer, and EncodeLanes gains speed by interleaving separate buffers; decoding needs
 * only ciphertext to form F, so DecodeBlocks runs eight blocks of one buffer at once. Each
 * function loads all round keys into registers and clears that copy before returning. Without x86
 * the functions are empty and Available() is false.
 */
#include "edb/container/cipher_aesni.h"

#include "edb/container/cipher_wipe.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HINTARIUM_AESNI 1
#endif

namespace hintarium::edb::aesni {

#ifdef HINTARIUM_AESNI

namespace {

// The expanded key's words are little-endian columns, which is the instructions' byte order.
__attribute__((target("aes,sse2"))) __m128i Key(const uint32_t* key, int round) {
  // Round r is words 4r to 4r+3; an unaligned load, since the array is only aligned for 32-bit
  // words.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 4 * round));
}

}  // namespace

bool Available() {
  __builtin_cpu_init();  // may run from a static initializer, before the runtime's own
  return __builtin_cpu_supports("aes");
}

__attribute__((target("aes,sse2"))) void EncodeBlocks(const uint32_t* enc_key, int rounds,
                                                      uint8_t* feedback, const uint8_t* in,
                                                      uint8_t* out, size_t blocks) {
  __m128i k[15];
  // k has room for 15 keys, enough for 14 rounds.
  for (int r = 0; r <= rounds; ++r) k[r] = Key(enc_key, r);
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
  for (size_t i = 0; i < blocks; ++i) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    // The first round key is added to p ^ F, matching EncryptBlock's initial XOR.
    x = _mm_xor_si128(_mm_xor_si128(x, f), k[0]);
    for (int r = 1; r < rounds; ++r) x = _mm_aesenc_si128(x, k[r]);
    x = _mm_aesenclast_si128(x, k[rounds]);
    // The store follows this block's load, so out may equal in.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), x);
    f = _mm_xor_si128(f, x);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
  WipeBytes(k, sizeof(k), 0);
}

// Each buffer is its own chain; the chains are independent, so their rounds interleave.
__attribute__((target("aes,sse2"))) void EncodeLanes(const uint32_t* enc_key, int rounds,
                                                     const uint8_t* vector, uint8_t* const* buffers,
                                                     size_t lanes, size_t blocks,
                                                     uint8_t* feedbacks) {
  __m128i k[15];
  for (int r = 0; r <= rounds; ++r) k[r] = Key(enc_key, r);
  __m128i f[kMaxLanes], x[kMaxLanes];
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vector));
  // Every buffer starts from the same V.
  for (size_t j = 0; j < lanes; ++j) f[j] = v;
  for (size_t i = 0; i < blocks; ++i) {
    for (size_t j = 0; j < lanes; ++j) {
      x[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffers[j] + 16 * i));
      x[j] = _mm_xor_si128(_mm_xor_si128(x[j], f[j]), k[0]);
    }
    for (int r = 1; r < rounds; ++r) {
      for (size_t j = 0; j < lanes; ++j) x[j] = _mm_aesenc_si128(x[j], k[r]);
    }
    for (size_t j = 0; j < lanes; ++j) {
      x[j] = _mm_aesenclast_si128(x[j], k[rounds]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffers[j] + 16 * i), x[j]);
      // F ^= c per lane, as in EncodeBlocks.
      f[j] = _mm_xor_si128(f[j], x[j]);
    }
  }
  for (size_t j = 0; j < lanes; ++j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(feedbacks + 16 * j), f[j]);
  }
  WipeBytes(k, sizeof(k), 0);
}

// Decoding does not chain through the cipher: F for block i is V XOR every earlier
// ciphertext block, so eight blocks go through the rounds side by side.
__attribute__((target("aes,sse2"))) void DecodeBlocks(const uint32_t* dec_key, int rounds,
                                                      uint8_t* feedback, const uint8_t* in,
                                                      uint8_t* out, size_t blocks) {
  constexpr size_t kLanes = 8;
  __m128i k[15];
  for (int r = 0; r <= rounds; ++r) k[r] = Key(dec_key, r);
  __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
  size_t i = 0;
  // e.g. the 254 blocks of a 4064-byte page make 31 groups of eight, then 6 blocks go singly.
  for (; i + kLanes <= blocks; i += kLanes) {
    __m128i c[kLanes], x[kLanes];
    // All eight ciphertext blocks are loaded before any output is stored, so in-place decoding
    // still has c for F.
    for (size_t j = 0; j < kLanes; ++j) {
      c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (i + j)));
      x[j] = _mm_xor_si128(c[j], k[0]);
    }
    for (int r = 1; r < rounds; ++r) {
      for (size_t j = 0; j < kLanes; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    }
    for (size_t j = 0; j < kLanes; ++j) {
      // Each output uses F before this block's c joins it, the same order the one-at-a-time loop
      // keeps.
      x[j] = _mm_xor_si128(_mm_aesdeclast_si128(x[j], k[rounds]), f);
      f = _mm_xor_si128(f, c[j]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + j)), x[j]);
    }
  }
  for (; i < blocks; ++i) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    __m128i x = _mm_xor_si128(c, k[0]);
    for (int r = 1; r < rounds; ++r) x = _mm_aesdec_si128(x, k[r]);
    x = _mm_xor_si128(_mm_aesdeclast_si128(x, k[rounds]), f);
    f = _mm_xor_si128(f, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), x);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
  WipeBytes(k, sizeof(k), 0);
}

#else

// Never reached: hardware_rounds turns true only when Available() does.
bool Available() { return false; }
void EncodeBlocks(const uint32_t*, int, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void EncodeLanes(const uint32_t*, int, const uint8_t*, uint8_t* const*, size_t, size_t, uint8_t*) {}
void DecodeBlocks(const uint32_t*, int, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace hintarium::edb::aesni
