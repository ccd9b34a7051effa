/*
 * Rijndael for the engine: Init expands a key into round-key words and sets the chaining start V =
 * E(initial block), the decryption schedule is derived from them on the first decode, and buffers
 * are coded in chaining mode 0, where each ciphertext block is XORed into a running value F. Whole
 * blocks go through the table rounds here or through the processor's AES instructions, chosen by
 * one process-wide flag; a partial last block always goes through CodeTail. The initial block is
 * also process-wide, kept as two atomic halves and a flag.
 */
#include "edb/container/cipher.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edb/container/cipher_aesni.h"
#include "edb/container/cipher_wipe.h"
#include "edb/container/hash.h"
#include "edb/container/rijndael_tables.h"

namespace hintarium::edb {

// The 16 ASCII bytes of "Hintarium-EDB-IV". Existing containers can only be read with this
// exact block.
const std::array<uint8_t, 16> kEngineInitialBlock = {'H', 'i', 'n', 't', 'a', 'r', 'i', 'u',
                                                     'm', '-', 'E', 'D', 'B', '-', 'I', 'V'};

namespace {

// The block in use, as two 8-byte halves; set at start, read by every new cipher.
std::atomic<uint64_t> initial_block_halves[2] = {0, 0};
// Stays false while the built-in block is in use; the release store after the halves lets an
// acquire load that sees true also see both halves.
std::atomic<bool> initial_block_set{false};

}  // namespace

std::array<uint8_t, 16> EngineInitialBlock() {
  if (!initial_block_set.load(std::memory_order_acquire)) return kEngineInitialBlock;
  std::array<uint8_t, 16> block;
  for (int half = 0; half < 2; ++half) {
    uint64_t bits = initial_block_halves[half].load(std::memory_order_relaxed);
    std::memcpy(block.data() + 8 * half, &bits, 8);
  }
  return block;
}

void SetEngineInitialBlock(const std::array<uint8_t, 16>& block) {
  for (int half = 0; half < 2; ++half) {
    uint64_t bits;
    std::memcpy(&bits, block.data() + 8 * half, 8);
    initial_block_halves[half].store(bits, std::memory_order_relaxed);
  }
  // Setting the built-in block again clears the flag, so reads return kEngineInitialBlock
  // directly.
  initial_block_set.store(block != kEngineInitialBlock, std::memory_order_release);
}

namespace {

using rijndael::kTables;
using rijndael::SubWord;

// Round constants; the 16-byte expansion uses all ten, the 24-byte one the first eight and the
// 32-byte one the first seven.
constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

// Little-endian on any host: byte 0 becomes the low byte, the layout the tables and the hardware
// path both use.
uint32_t Load(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

void Store(uint8_t* p, uint32_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  std::memcpy(p, &w, 4);
}

uint32_t RotWord(uint32_t w) { return std::rotr(w, 8); }

// The published expansion, used for 16- and 24-byte keys.
void ExpandPublished(const uint32_t* key, int nk, uint32_t* w, int total) {
  // Fills total words: 44 for a 16-byte key (nk 4, 10 rounds) and 52 for a 24-byte key (nk 6, 12
  // rounds).
  for (int i = 0; i < nk; ++i) w[i] = key[i];
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) temp = SubWord(RotWord(temp)) ^ kRcon[i / nk - 1];
    w[i] = w[i - nk] ^ temp;
  }
}

// The engine's expansion for 32-byte keys: a window of eight words, where the first update
// step chains all seven words before the SubWord of t3 (the published one chains only three).
void ExpandEngine256(const uint32_t* key, uint32_t* w) {
  uint32_t t[8];
  for (int i = 0; i < 8; ++i) t[i] = w[i] = key[i];
  // Each loop round makes eight more words after the eight key words; seven rounds would reach 64,
  // so the last one stores only four and stops at 60 (15 round keys).
  int filled = 8;
  for (int round = 0; filled < 60; ++round) {
    t[0] ^= SubWord(RotWord(t[7])) ^ kRcon[round];
    for (int j = 1; j < 8; ++j) t[j] ^= t[j - 1];
    t[4] ^= SubWord(t[3]);
    for (int j = 5; j < 8; ++j) t[j] ^= t[j - 1];
    for (int j = 0; j < 8 && filled < 60; ++j) w[filled++] = t[j];
  }
  WipeBytes(t, sizeof(t), 0);
}

// Output column i XORs four te lookups, byte k taken from column i + k (mod 4), which performs the
// row shift, plus the round key; rk advances four words per round.
void EncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& te = kTables.te;
  uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1];
  uint32_t s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t t0 = te[0][s0 & 0xFF] ^ te[1][(s1 >> 8) & 0xFF] ^ te[2][(s2 >> 16) & 0xFF] ^
                  te[3][s3 >> 24] ^ rk[0];
    uint32_t t1 = te[0][s1 & 0xFF] ^ te[1][(s2 >> 8) & 0xFF] ^ te[2][(s3 >> 16) & 0xFF] ^
                  te[3][s0 >> 24] ^ rk[1];
    uint32_t t2 = te[0][s2 & 0xFF] ^ te[1][(s3 >> 8) & 0xFF] ^ te[2][(s0 >> 16) & 0xFF] ^
                  te[3][s1 >> 24] ^ rk[2];
    uint32_t t3 = te[0][s3 & 0xFF] ^ te[1][(s0 >> 8) & 0xFF] ^ te[2][(s1 >> 16) & 0xFF] ^
                  te[3][s2 >> 24] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  // The last round has no column mixing, so it uses the plain S-box on the same shifted bytes.
  rk += 4;
  const auto& s = kTables.sbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return s[a & 0xFF] | (s[(b >> 8) & 0xFF] << 8) | (s[(c >> 16) & 0xFF] << 16) |
           (static_cast<uint32_t>(s[d >> 24]) << 24);
  };
  Store(out, last(s0, s1, s2, s3) ^ rk[0]);
  Store(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
  Store(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
  Store(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

// On the decryption schedule, byte k of column i comes from column i - k (mod 4), undoing the row
// shift; the last round uses the inverse S-box.
void DecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& td = kTables.td;
  uint32_t s0 = Load(in) ^ dk[0], s1 = Load(in + 4) ^ dk[1];
  uint32_t s2 = Load(in + 8) ^ dk[2], s3 = Load(in + 12) ^ dk[3];
  for (int r = 1; r < rounds; ++r) {
    dk += 4;
    uint32_t t0 = td[0][s0 & 0xFF] ^ td[1][(s3 >> 8) & 0xFF] ^ td[2][(s2 >> 16) & 0xFF] ^
                  td[3][s1 >> 24] ^ dk[0];
    uint32_t t1 = td[0][s1 & 0xFF] ^ td[1][(s0 >> 8) & 0xFF] ^ td[2][(s3 >> 16) & 0xFF] ^
                  td[3][s2 >> 24] ^ dk[1];
    uint32_t t2 = td[0][s2 & 0xFF] ^ td[1][(s1 >> 8) & 0xFF] ^ td[2][(s0 >> 16) & 0xFF] ^
                  td[3][s3 >> 24] ^ dk[2];
    uint32_t t3 = td[0][s3 & 0xFF] ^ td[1][(s2 >> 8) & 0xFF] ^ td[2][(s1 >> 16) & 0xFF] ^
                  td[3][s0 >> 24] ^ dk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  dk += 4;
  const auto& s = kTables.inv_sbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return s[a & 0xFF] | (s[(b >> 8) & 0xFF] << 8) | (s[(c >> 16) & 0xFF] << 16) |
           (static_cast<uint32_t>(s[d >> 24]) << 24);
  };
  Store(out, last(s0, s3, s2, s1) ^ dk[0]);
  Store(out + 4, last(s1, s0, s3, s2) ^ dk[1]);
  Store(out + 8, last(s2, s1, s0, s3) ^ dk[2]);
  Store(out + 12, last(s3, s2, s1, s0) ^ dk[3]);
}

// The forward S-box before each td lookup cancels the inverse substitution that td applies,
// leaving the inverse column mixing of one word.
uint32_t InvMixColumn(uint32_t w) {
  const auto& s = kTables.sbox;
  const auto& td = kTables.td;
  return td[0][s[w & 0xFF]] ^ td[1][s[(w >> 8) & 0xFF]] ^ td[2][s[(w >> 16) & 0xFF]] ^
         td[3][s[w >> 24]];
}

// Starts from the processor check at static initialization; it can be true only where Available()
// is.
std::atomic<bool> hardware_rounds{aesni::Available()};

void XorBlock(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = a[i] ^ b[i];
}

}  // namespace

bool TCipher_Rijndael::HardwareRounds() { return hardware_rounds; }

void TCipher_Rijndael::SetHardwareRounds(bool enabled) {
  hardware_rounds = enabled && aesni::Available();
}

TCipher_Rijndael::TCipher_Rijndael(const std::string& key_string) { InitKey(key_string); }

TCipher_Rijndael::~TCipher_Rijndael() {
  // Two passes of 170 and 85 over V, F, the block buffer and both schedules, then a last pass of
  // 255 or 0.
  for (uint8_t value : {uint8_t{170}, uint8_t{85}}) {
    WipeBytes(vector_.data(), vector_.size(), value);
    WipeBytes(feedback_.data(), feedback_.size(), value);
    WipeBytes(buffer_.data(), buffer_.size(), value);
    WipeBytes(enc_key_.data(), sizeof(enc_key_), value);
    WipeBytes(dec_key_.data(), sizeof(dec_key_), value);
  }
  WipeBytes(vector_.data(), vector_.size(), 255);
  WipeBytes(feedback_.data(), feedback_.size(), 255);
  WipeBytes(buffer_.data(), buffer_.size(), 0);
  WipeBytes(enc_key_.data(), sizeof(enc_key_), 0);
  WipeBytes(dec_key_.data(), sizeof(dec_key_), 0);
}

void TCipher_Rijndael::InitKey(const std::string& key_string) {
  THash_RipeMD256 hash;
  hash.Calc(key_string.data(), key_string.size());
  hash.Done();
  Init(hash.DigestKey(), hash.DigestKeySize());
}

void TCipher_Rijndael::Init(const void* key, size_t size) {
  // Thrown before anything changes, so a cipher keyed earlier keeps its key.
  if (size > kMaxKeySize) {
    throw ECipherException(1, "TCipher_Rijndael: the key is longer than 32 bytes.");
  }
  // Sizes 0-16 pad to 16, 17-24 to 24 and 25-32 to 32; e.g. a 20-byte key gets four zero bytes, nk
  // 6 and 12 rounds.
  size_t padded = size <= 16 ? 16 : size <= 24 ? 24 : 32;
  uint8_t bytes[kMaxKeySize] = {};
  std::memcpy(bytes, key, size);
  uint32_t words[8];
  for (size_t i = 0; i < padded / 4; ++i) words[i] = Load(bytes + 4 * i);
  if (padded == 32) {
    rounds_ = 14;
    ExpandEngine256(words, enc_key_.data());
  } else {
    int nk = static_cast<int>(padded / 4);
    rounds_ = nk + 6;
    ExpandPublished(words, nk, enc_key_.data(), 4 * (rounds_ + 1));
  }
  WipeBytes(bytes, sizeof(bytes), 0);
  WipeBytes(words, sizeof(words), 0);
  initialized_ = true;
  // A new key makes any earlier decryption schedule stale, so the next decode rebuilds it.
  dec_ready_ = false;
  // V uses the initial block as set at this moment; a later change reaches only ciphers keyed
  // afterwards.
  const std::array<uint8_t, 16> initial = EngineInitialBlock();
  EncryptBlock(enc_key_.data(), rounds_, initial.data(), vector_.data());
  feedback_ = vector_;
}

void TCipher_Rijndael::CheckInitialized() const {
  if (!initialized_) {
    throw ECipherException(3,
                           "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
}

// Equivalent inverse schedule: round keys in reverse order, the outer two copied as they are, each
// middle one passed through InvMixColumn. Built once per key, on the first decode.
void TCipher_Rijndael::PrepareDecryptionKey() {
  if (dec_ready_) return;
  const int last = 4 * rounds_;
  for (int j = 0; j < 4; ++j) {
    dec_key_[j] = enc_key_[last + j];
    dec_key_[last + j] = enc_key_[j];
  }
  for (int r = 1; r < rounds_; ++r) {
    for (int j = 0; j < 4; ++j) dec_key_[4 * r + j] = InvMixColumn(enc_key_[4 * (rounds_ - r) + j]);
  }
  dec_ready_ = true;
}

void TCipher_Rijndael::EncodeBlock(const uint8_t in[16], uint8_t out[16]) {
  CheckInitialized();
  EncryptBlock(enc_key_.data(), rounds_, in, out);
}

void TCipher_Rijndael::DecodeBlock(const uint8_t in[16], uint8_t out[16]) {
  CheckInitialized();
  PrepareDecryptionKey();
  DecryptBlock(dec_key_.data(), rounds_, in, out);
}

void TCipher_Rijndael::EncodeBuffer(const void* src, void* dst, size_t size) {
  CheckInitialized();
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint8_t* out = static_cast<uint8_t*>(dst);
  // f points into feedback_, so the assignment below resets F to V and the block loop leaves the
  // final F there for CodeTail.
  uint8_t* f = feedback_.data();
  feedback_ = vector_;
  // e.g. size 36: whole is 32, so two chained blocks, then a 4-byte tail.
  size_t whole = size / kBlockSize * kBlockSize;
  if (hardware_rounds) {
    aesni::EncodeBlocks(enc_key_.data(), rounds_, f, in, out, whole / kBlockSize);
  } else {
    for (size_t i = 0; i < whole; i += kBlockSize) {
      XorBlock(buffer_.data(), in + i, f, kBlockSize);  // in may alias out
      EncryptBlock(enc_key_.data(), rounds_, buffer_.data(), out + i);
      XorBlock(f, out + i, f, kBlockSize);
    }
  }
  CodeTail(in + whole, out + whole, size - whole);
}

void TCipher_Rijndael::EncodeBuffers(uint8_t* const* buffers, const size_t* sizes, size_t count) {
  CheckInitialized();
  if (!hardware_rounds) {
    for (size_t i = 0; i < count; ++i) EncodeBuffer(buffers[i], buffers[i], sizes[i]);
    return;
  }
  // Each buffer is coded on its own, so the order they are taken in is free: buffers of one
  // length go together, and a short one does not leave the others of its group to go on one
  // block after the other.
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  // Longest first, stable for equal sizes, so each group of up to eight shares as many leading
  // blocks as possible; 17 buffers make groups of 8, 8 and 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  uint8_t feedbacks[aesni::kMaxLanes * kBlockSize];
  uint8_t* group[aesni::kMaxLanes];
  for (size_t at = 0; at < count; at += aesni::kMaxLanes) {
    size_t lanes = std::min(aesni::kMaxLanes, count - at);
    // The blocks every buffer of the group has go side by side; each longer one goes on from
    // its own F.
    size_t common = SIZE_MAX;
    for (size_t j = 0; j < lanes; ++j) {
      group[j] = buffers[order[at + j]];
      // In this order common is the whole-block count of the group's last, shortest buffer; a
      // zero-length buffer makes it 0, and every lane then goes on alone.
      common = std::min(common, sizes[order[at + j]] / kBlockSize);
    }
    aesni::EncodeLanes(enc_key_.data(), rounds_, vector_.data(), group, lanes, common, feedbacks);
    for (size_t j = 0; j < lanes; ++j) {
      uint8_t* buffer = group[j];
      size_t whole = sizes[order[at + j]] / kBlockSize * kBlockSize;
      uint8_t* rest = buffer + common * kBlockSize;
      aesni::EncodeBlocks(enc_key_.data(), rounds_, feedbacks + j * kBlockSize, rest, rest,
                          whole / kBlockSize - common);
      // CodeTail reads F from feedback_, so this lane's F is copied there first.
      std::memcpy(feedback_.data(), feedbacks + j * kBlockSize, kBlockSize);
      CodeTail(buffer + whole, buffer + whole, sizes[order[at + j]] - whole);
    }
  }
  WipeBytes(feedbacks, sizeof(feedbacks), 0);
}

void TCipher_Rijndael::DecodeBuffer(const void* src, void* dst, size_t size) {
  CheckInitialized();
  PrepareDecryptionKey();
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint8_t* out = static_cast<uint8_t*>(dst);
  uint8_t* f = feedback_.data();
  feedback_ = vector_;
  size_t whole = size / kBlockSize * kBlockSize;
  if (hardware_rounds) {
    aesni::DecodeBlocks(dec_key_.data(), rounds_, f, in, out, whole / kBlockSize);
  } else {
    for (size_t i = 0; i < whole; i += kBlockSize) {
      std::memcpy(buffer_.data(), in + i, kBlockSize);  // keep c: in may alias out
      DecryptBlock(dec_key_.data(), rounds_, buffer_.data(), out + i);
      // p = D(c) ^ F, decoded from the saved copy of c.
      XorBlock(out + i, out + i, f, kBlockSize);
      // F ^= c, the same update as encoding, so both directions hold equal F when the shared
      // CodeTail runs.
      XorBlock(f, buffer_.data(), f, kBlockSize);
    }
  }
  CodeTail(in + whole, out + whole, size - whole);
}

// A last partial block, the same both ways: B = E(F), output = input XOR B, F ^= B.
void TCipher_Rijndael::CodeTail(const uint8_t* in, uint8_t* out, size_t n) {
  if (n == 0) return;
  uint8_t* f = feedback_.data();
  if (hardware_rounds) {
    // E(F) as the chain's encoding of a zero block under a copy of F.
    uint8_t chain[kBlockSize], zero[kBlockSize] = {};
    std::memcpy(chain, f, kBlockSize);
    // E(0 ^ F) = E(F) lands in buffer_; working on a copy keeps EncodeBlocks' own F update off
    // feedback_, since F must take B only once, below.
    aesni::EncodeBlocks(enc_key_.data(), rounds_, chain, zero, buffer_.data(), 1);
    WipeBytes(chain, sizeof(chain), 0);
  } else {
    EncryptBlock(enc_key_.data(), rounds_, f, buffer_.data());
  }
  // Only the first n bytes of B are used; F still takes all 16.
  XorBlock(out, in, buffer_.data(), n);
  XorBlock(f, buffer_.data(), f, kBlockSize);
}

}  // namespace hintarium::edb
