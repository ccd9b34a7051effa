/*
 * Builds and checks the 172-byte password block. Its first 32 bytes hold random R encrypted under
 * the password, and offset 64 holds a checksum of plain R, which CheckPassword compares after
 * decrypting. With both a question and an answer, the question is stored at offset 72, encrypted
 * under a fixed key. The password is stored at offset 32, encrypted under the answer, with its
 * checksum at 68. Random bytes come from the system unless a test has set its own source.
 */
#include "edb/container/password_block.h"

#include <cstring>
#include <utility>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/checksum.h"
#include "edb/container/cipher.h"
#include "edb/container/cipher_wipe.h"
#include "platform/system_services.h"

namespace hintarium::edb {

// Seventeen printable characters; only a stored question uses it.
const char kQuestionKey[] = "HintariumQuestion";

namespace {

constexpr size_t kMaxPassword = 32;
constexpr size_t kMaxQuestion = 100;
constexpr size_t kROffset = 0;
constexpr size_t kRecoveryOffset = 32;
constexpr size_t kRCrcOffset = 64;
constexpr size_t kRecoveryCrcOffset = 68;
constexpr size_t kQuestionOffset = 72;
constexpr size_t kRSize = 32;

std::function<void(uint8_t*, size_t)>& RandomSource() {
  static std::function<void(uint8_t*, size_t)> source;
  return source;
}

}  // namespace

void RandomBytes(uint8_t* p, size_t size) {
  // A test source, when set, replaces the system source entirely.
  if (RandomSource()) return RandomSource()(p, size);
  if (!SystemRandomBytes(p, size))
    throw Exception("MakePasswordBlock - the system's random source failed.");
}

namespace {

// 32 bytes, each uniform over 1..254 (rejection sampling on the operating system's bytes).
void DrawR(uint8_t* r) {
  // Bytes 0 and 255 are thrown away, so a 64-byte draw can fill fewer than 32 places and the loop
  // draws again; the pool is wiped afterwards.
  uint8_t pool[64];
  size_t filled = 0;
  while (filled < kRSize) {
    RandomBytes(pool, sizeof(pool));
    for (size_t i = 0; i < sizeof(pool) && filled < kRSize; ++i) {
      if (pool[i] >= 1 && pool[i] <= 254) r[filled++] = pool[i];
    }
  }
  WipeBytes(pool, sizeof(pool), 0);
}

}  // namespace

void SetRandomSourceForTesting(std::function<void(uint8_t*, size_t)> source) {
  RandomSource() = std::move(source);
}

PasswordBlock MakePasswordBlock(const std::string& password, const std::string& question,
                                const std::string& answer) {
  if (password.size() > kMaxPassword) {
    throw Exception("Password length should be shorter then " + std::to_string(kMaxPassword));
  }
  if (question.size() > kMaxQuestion) {
    throw Exception("Question length should be shorter then " + std::to_string(kMaxQuestion));
  }
  PasswordBlock block{};
  uint8_t* b = block.data();
  DrawR(b + kROffset);
  // The checksum is taken before encryption, so it matches the R that CheckPassword decrypts.
  StoreU32(b + kRCrcOffset, Crc16Arc(b + kROffset, kRSize));
  TCipher_Rijndael(password).EncodeBuffer(b + kROffset, b + kROffset, kRSize);
  if (!question.empty() && !answer.empty()) {
    // The block starts zeroed, so a shorter question is padded with zeros over all 100 encrypted
    // bytes; the same holds for the password in the 32-byte recovery area.
    std::memcpy(b + kQuestionOffset, question.data(), question.size());
    TCipher_Rijndael(kQuestionKey)
        .EncodeBuffer(b + kQuestionOffset, b + kQuestionOffset, kMaxQuestion);
    std::memcpy(b + kRecoveryOffset, password.data(), password.size());
    StoreU32(b + kRecoveryCrcOffset, Crc16Arc(b + kRecoveryOffset, kMaxPassword));
    TCipher_Rijndael(answer).EncodeBuffer(b + kRecoveryOffset, b + kRecoveryOffset, kMaxPassword);
  }
  return block;
}

bool CheckPassword(const uint8_t* block, const std::string& password, std::string& key_string) {
  // Resized first, so even a failed check returns 33 characters; byte 32 is never written and
  // stays zero.
  key_string.assign(kKeyStringSize, '\0');
  if (password.empty()) return false;
  uint8_t* r = reinterpret_cast<uint8_t*>(key_string.data());
  TCipher_Rijndael(password).DecodeBuffer(block + kROffset, r, kRSize);
  return Crc16Arc(r, kRSize) == LoadU32(block + kRCrcOffset);
}

}  // namespace hintarium::edb
