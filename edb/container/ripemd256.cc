// RIPEMD-256: RIPEMD-128's two lines kept apart, with one register swapped between the
// lines after each round; eight 32-bit words of state.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "edb/container/cipher_wipe.h"
#include "edb/container/hash.h"

namespace hintarium::edb {
namespace {

// Per step (16 steps per round), the index of the message word the left line adds.
constexpr uint8_t kLeftWord[64] = {0, 1,  2,  3,  4,  5,  6,  7, 8,  9, 10, 11, 12, 13, 14, 15,  //
                                   7, 4,  13, 1,  10, 6,  15, 3, 12, 0, 9,  5,  2,  14, 11, 8,   //
                                   3, 10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,  13, 11, 5,  12,  //
                                   1, 9,  11, 10, 0,  8,  12, 4, 13, 3, 7,  15, 14, 5,  6,  2};
constexpr uint8_t kRightWord[64] = {5,  14, 7, 0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
                                    6,  11, 3, 7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
                                    15, 5,  1, 3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
                                    8,  6,  4, 1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
// Per step, the left line's rotation count after its addition; kRightShift does the same for the
// right line.
constexpr uint8_t kLeftShift[64] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kRightShift[64] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
// One additive constant per round for each line, picked by the round index.
constexpr uint32_t kLeftConst[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kRightConst[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Round 0 to 3 picks the boolean function; the right line calls it with 3 - round, so it runs the
// same four functions in reverse order.
uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0:
      return x ^ y ^ z;
    case 1:
      return (x & y) | (~x & z);
    case 2:
      return (x | ~y) ^ z;
    default:
      return (x & z) | (y & ~z);
  }
}

}  // namespace

// Wipes digest_ too, so a caller must copy the digest before the object is destroyed.
THash_RipeMD256::~THash_RipeMD256() {
  WipeBytes(digest_.data(), digest_.size(), 0);
  WipeBytes(block_.data(), block_.size(), 0);
  WipeBytes(state_.data(), sizeof(state_), 0);
}

// Must run before the first Calc. It loads the eight start words and clears any earlier message.
void THash_RipeMD256::Init() {
  state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
            0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
  block_.fill(0);
  digest_.fill(0);
  count_ = 0;
}

void THash_RipeMD256::Transform(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Message words are read little-endian, four bytes each.
    x[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
           (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  }
  uint32_t l[4] = {state_[0], state_[1], state_[2], state_[3]};
  uint32_t r[4] = {state_[4], state_[5], state_[6], state_[7]};
  for (int round = 0; round < 4; ++round) {
    for (int step = 16 * round; step < 16 * round + 16; ++step) {
      uint32_t t =
          std::rotl(l[0] + F(round, l[1], l[2], l[3]) + x[kLeftWord[step]] + kLeftConst[round],
                    kLeftShift[step]);
      // Rotates the four registers: the new value becomes l[1] and the old l[3] moves to l[0].
      l[0] = l[3], l[3] = l[2], l[2] = l[1], l[1] = t;
      t = std::rotl(
          r[0] + F(3 - round, r[1], r[2], r[3]) + x[kRightWord[step]] + kRightConst[round],
          kRightShift[step]);
      r[0] = r[3], r[3] = r[2], r[2] = r[1], r[1] = t;
    }
    // The swap comes after all 16 steps, so the next round of each line starts with the other
    // line's register.
    std::swap(l[round], r[round]);  // A after round 1, B after 2, C after 3, D after 4
  }
  // Each line's result is added only to its own half of the state, which keeps the two lines apart
  // in the digest.
  for (int i = 0; i < 4; ++i) {
    state_[i] += l[i];
    state_[4 + i] += r[i];
  }
  WipeBytes(x, sizeof(x), 0);
}

void THash_RipeMD256::Calc(const void* buffer, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  // Bytes already waiting in block_. For example, count_ = 60 and size = 10 take 4 bytes to fill
  // the block, transform it and leave 6 bytes buffered, which matches the new count 70 % 64.
  size_t used = count_ % 64;
  count_ += size;
  if (used > 0) {
    size_t take = std::min(size, 64 - used);
    std::memcpy(block_.data() + used, p, take);
    p += take;
    size -= take;
    // The block is still not full, so nothing is transformed yet.
    if (used + take < 64) return;
    Transform(block_.data());
  }
  for (; size >= 64; p += 64, size -= 64) Transform(p);
  // Leaves the remaining fewer than 64 bytes at the start of block_ for the next Calc or Done.
  std::memcpy(block_.data(), p, size);
}

void THash_RipeMD256::Done() {
  uint64_t bits = count_ * 8;
  size_t used = count_ % 64;
  // The 0x80 marker always fits, because used is at most 63 before it.
  block_[used++] = 0x80;
  // Past 56 there is no room for the 8-byte length. With count_ = 60 the marker goes at 60, bytes
  // 61 to 63 are zeroed and that block is transformed, and the length then fills a block of its
  // own.
  if (used > 56) {
    std::memset(block_.data() + used, 0, 64 - used);
    Transform(block_.data());
    used = 0;
  }
  std::memset(block_.data() + used, 0, 56 - used);
  // The bit length is stored little-endian in the last 8 bytes.
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  Transform(block_.data());
  for (int i = 0; i < 8; ++i) {
    // Digest bytes are the state words in little-endian order: all 8 words, 32 bytes.
    for (int b = 0; b < 4; ++b) digest_[4 * i + b] = static_cast<uint8_t>(state_[i] >> (8 * b));
  }
}

}  // namespace hintarium::edb
