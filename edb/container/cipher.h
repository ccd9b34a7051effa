#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/exception.h"

namespace hintarium::edb {

// Error of the cipher classes; the code tells the kind (3: cipher used without a key).
class ECipherException : public Exception {
 public:
  ECipherException(int code, const std::string& message) : Exception(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The engine's built-in initial chaining block (16 bytes).
extern const std::array<uint8_t, 16> kEngineInitialBlock;

// The initial chaining block every cipher of the engine starts from (pages, password blocks,
// records, blobs): the built-in one unless another was set. Databases written by other programs
// may have been written with another block; it is set once at start, before any database opens.
std::array<uint8_t, 16> EngineInitialBlock();
void SetEngineInitialBlock(const std::array<uint8_t, 16>& block);

// The end of the message of a failed password check: the block is the other thing that must match.
inline constexpr const char* kPasswordOrInitialBlockHint =
    " Either the password or the initial chaining block (setting EdbInitialBlock) differs from the "
    "one the "
    "database was written with.";

// Rijndael with 16-byte blocks and the engine's own key expansion for 32-byte keys, in the
// engine's chaining mode 0. Wipes its key material when destroyed.
class TCipher_Rijndael {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kMaxKeySize = 32;

  TCipher_Rijndael() = default;
  // Same as default construction followed by InitKey(key_string).
  explicit TCipher_Rijndael(const std::string& key_string);
  ~TCipher_Rijndael();
  TCipher_Rijndael(const TCipher_Rijndael&) = delete;
  TCipher_Rijndael& operator=(const TCipher_Rijndael&) = delete;

  // Keys the cipher from a key string: RIPEMD-256 over all its bytes (a trailing zero
  // character included), then Init with the 32-byte digest.
  void InitKey(const std::string& key_string);
  // Keys the cipher from raw key bytes (up to 32; shorter keys are zero-padded to 16, 24 or
  // 32 bytes) and sets the chaining start V = E(initial block).
  void Init(const void* key, size_t size);
  bool initialized() const { return initialized_; }

  // Chaining mode 0 with a partial last block. Source and destination may be the same
  // buffer. Every call starts the chaining at V, so one keyed object can code many buffers.
  void EncodeBuffer(const void* src, void* dst, size_t size);
  void DecodeBuffer(const void* src, void* dst, size_t size);
  // EncodeBuffer in place on each of `count` buffers, buffer i of sizes[i] bytes (several side
  // by side when the processor's AES instructions are used; the bytes are the same).
  void EncodeBuffers(uint8_t* const* buffers, const size_t* sizes, size_t count);

  // One raw block through the rounds (no chaining).
  void EncodeBlock(const uint8_t in[16], uint8_t out[16]);
  void DecodeBlock(const uint8_t in[16], uint8_t out[16]);

  // Whether whole blocks go through the processor's AES instructions (when it has them);
  // the bytes are the same either way. On by default; tests switch it off.
  static bool HardwareRounds();
  static void SetHardwareRounds(bool enabled);

  // Round-key word i (0-59) of the encryption schedule; word byte 0 is the low byte.
  uint32_t RoundKeyWord(size_t i) const { return enc_key_[i]; }
  int rounds() const { return rounds_; }

 private:
  void CheckInitialized() const;
  void PrepareDecryptionKey();
  void CodeTail(const uint8_t* in, uint8_t* out, size_t n);

  // Key schedule storage: 60 encryption words + 60 decryption words (480 bytes).
  std::array<uint32_t, 60> enc_key_{};
  std::array<uint32_t, 60> dec_key_{};
  std::array<uint8_t, 16> vector_{};    // V, the chaining start
  std::array<uint8_t, 16> feedback_{};  // F, the running chaining value
  std::array<uint8_t, 16> buffer_{};    // block buffer
  int rounds_ = 0;
  bool initialized_ = false;
  bool dec_ready_ = false;
};

}  // namespace hintarium::edb
