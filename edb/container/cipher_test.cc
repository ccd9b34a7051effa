/*
 * Tests TCipher_Rijndael against fixed answers, against a step-by-step rebuild of chaining mode 0
 * from EncodeBlock, for in-place and repeated use, for equal bytes from table and hardware rounds
 * and from lone and grouped buffers, and for key-string handling, wiping and the unkeyed error.
 * Tests that code buffers run under BothRoundPaths, so each is checked on both round paths where
 * the processor allows.
 */
#include "edb/container/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace hintarium::edb {
namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Reads pairs of hex digits; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<uint8_t> Block(TCipher_Rijndael& cipher, const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out(16);
  cipher.EncodeBlock(plain.data(), out.data());
  return out;
}

// Runs a check once with the portable table rounds and once with the processor's AES
// instructions (when present); the bytes must not depend on it.
template <class Check>
void BothRoundPaths(Check check) {
  const bool saved = TCipher_Rijndael::HardwareRounds();
  // Where the processor lacks AES, SetHardwareRounds(true) leaves the tables on, so both passes
  // use them.
  for (bool hardware : {false, true}) {
    TCipher_Rijndael::SetHardwareRounds(hardware);
    SCOPED_TRACE(hardware ? "hardware rounds" : "table rounds");
    check();
  }
  // Restores the flag so later tests start from the process default.
  TCipher_Rijndael::SetHardwareRounds(saved);
}

// FIPS-197 Appendix C: the published rounds for every key size; for 32-byte keys the
// engine's own key expansion gives its own ciphertext.
TEST(CipherRijndael, FipsKnownAnswers) {
  const auto plain = Hex("00112233445566778899aabbccddeeff");
  struct Case {
    size_t key_size;
    const char* cipher;
  } cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "7db8ca4ebc1555cd9b4e8c321b572299"},  // the published AES-256 gives 8ea2b7ca...
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key(c.key_size);
    // Keys are the bytes 0, 1, 2 and so on up to the key size.
    std::iota(key.begin(), key.end(), 0);
    TCipher_Rijndael cipher;
    cipher.Init(key.data(), key.size());
    EXPECT_EQ(Block(cipher, plain), Hex(c.cipher)) << c.key_size;
    std::vector<uint8_t> back(16);
    // Decoding the expected ciphertext checks the derived decryption schedule as well.
    cipher.DecodeBlock(Hex(c.cipher).data(), back.data());
    EXPECT_EQ(back, plain) << c.key_size;
  }
}

// FIPS-197 Appendix A.3 key: round-key words 8-11 agree with AES-256, 12-15 do not.
TEST(CipherRijndael, EngineKeyScheduleSplitsFromAes256AtWord12) {
  auto key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const char* aes256[] = {"9ba35411", "8e6925af", "a51a8b5f", "2067fcde",
                          "a8b09c1a", "93d194cd", "be49846e", "b75d5b9a"};
  TCipher_Rijndael cipher;
  cipher.Init(key.data(), key.size());
  EXPECT_EQ(cipher.rounds(), 14);
  for (int i = 0; i < 8; ++i) {
    auto bytes = Hex(aes256[i]);
    // Assembles the word with byte 0 lowest, as RoundKeyWord reports it.
    uint32_t published = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
    // Words 8-11 come from t0-t3 of the first update, which match the published steps; from t4 on
    // the extra chaining changes the words.
    if (i < 4) {
      EXPECT_EQ(cipher.RoundKeyWord(8 + i), published) << 8 + i;
    } else {
      EXPECT_NE(cipher.RoundKeyWord(8 + i), published) << 8 + i;
    }
  }
}

// Mode 0 by its definition: c = E(p ^ F), F ^= c; a tail is the input XOR E(F).
TEST(CipherRijndael, ChainingModeZeroWithPartialBlock) {
  BothRoundPaths([] {
    TCipher_Rijndael cipher("key string");
    // 36 bytes: two whole blocks and a 4-byte tail.
    std::vector<uint8_t> plain(36);
    std::iota(plain.begin(), plain.end(), 1);
    std::vector<uint8_t> coded(plain.size());
    cipher.EncodeBuffer(plain.data(), coded.data(), plain.size());

    std::vector<uint8_t> f(16), x(16), e(16);
    // Assumes the built-in initial block is in use.
    cipher.EncodeBlock(kEngineInitialBlock.data(), f.data());  // V
    for (size_t off = 0; off < 32; off += 16) {
      for (int i = 0; i < 16; ++i) x[i] = plain[off + i] ^ f[i];
      cipher.EncodeBlock(x.data(), e.data());
      EXPECT_EQ(std::vector<uint8_t>(coded.begin() + off, coded.begin() + off + 16), e);
      for (int i = 0; i < 16; ++i) f[i] ^= e[i];
    }
    // The tail's key block is E(F), with F taken after both whole blocks.
    cipher.EncodeBlock(f.data(), e.data());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(coded[32 + i], plain[32 + i] ^ e[i]);
    std::vector<uint8_t> decoded(plain.size());
    cipher.DecodeBuffer(coded.data(), decoded.data(), coded.size());
    EXPECT_EQ(decoded, plain);
  });
}

TEST(CipherRijndael, RoundTripsInPlaceAndRepeats) {
  BothRoundPaths([] {
    const std::string key(32, 'k');
    // Sizes cover empty, tail only, one block, block plus tail and a 254-block page.
    for (size_t size : {0, 3, 16, 20, 4064}) {
      std::vector<uint8_t> plain(size);
      for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
      std::vector<uint8_t> buffer = plain;
      // The string includes its trailing zero, giving a 33-byte key string.
      TCipher_Rijndael(key + '\0').EncodeBuffer(buffer.data(), buffer.data(), size);
      // An empty buffer stays equal, so only non-empty ones must change.
      if (size > 0) {
        EXPECT_NE(buffer, plain) << size;
      }
      std::vector<uint8_t> again = plain;
      TCipher_Rijndael cipher(key + '\0');  // a second object, and the same object twice
      cipher.EncodeBuffer(again.data(), again.data(), size);
      EXPECT_EQ(again, buffer) << size;
      // Reusing one object for an encode and two decodes passes only because each call restarts F
      // at V.
      cipher.DecodeBuffer(buffer.data(), buffer.data(), size);
      EXPECT_EQ(buffer, plain) << size;
      cipher.DecodeBuffer(again.data(), again.data(), size);
      EXPECT_EQ(again, plain) << size;
    }
  });
}

TEST(CipherRijndael, TableAndHardwareRoundsGiveTheSameBytes) {
  std::vector<uint8_t> plain(4064 + 5);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i ^ (i >> 8));
  std::vector<uint8_t> coded[2];
  BothRoundPaths([&] {
    std::vector<uint8_t> out(plain.size());
    TCipher_Rijndael("page key").EncodeBuffer(plain.data(), out.data(), out.size());
    // Indexing by the flag means a processor without AES fills only coded[0], and the test is
    // skipped.
    coded[TCipher_Rijndael::HardwareRounds()] = out;
  });
  if (coded[1].empty()) GTEST_SKIP() << "no AES instructions";
  EXPECT_EQ(coded[0], coded[1]);
}

// Many buffers coded side by side give each the bytes of its own EncodeBuffer: counts around
// the lane width, sizes with and without a partial last block, equal and mixed in one call.
TEST(CipherRijndael, BuffersCodedTogetherMatchOneByOne) {
  BothRoundPaths([] {
    TCipher_Rijndael cipher("page key");
    const std::vector<std::vector<size_t>> size_sets = {
        {0}, {16}, {37}, {4064}, {4064, 3584, 37, 0, 16}};
    for (const std::vector<size_t>& set : size_sets) {
      // Counts below, at and above the 8 lanes; 17 makes groups of 8, 8 and 1.
      for (size_t count : {size_t{1}, size_t{7}, size_t{8}, size_t{17}}) {
        std::vector<std::vector<uint8_t>> together(count), alone(count);
        std::vector<uint8_t*> pointers;
        std::vector<size_t> sizes;
        for (size_t b = 0; b < count; ++b) {
          // Sizes cycle through the set, so the mixed set gives mixed lengths within one group.
          size_t size = set[b % set.size()];
          together[b].resize(size);
          for (size_t i = 0; i < size; ++i) together[b][i] = static_cast<uint8_t>(i * 7 + b * 31);
          alone[b] = together[b];
          // The reference comes from EncodeBuffer on the same cipher, before the grouped call.
          cipher.EncodeBuffer(alone[b].data(), alone[b].data(), size);
          pointers.push_back(together[b].data());
          sizes.push_back(size);
        }
        cipher.EncodeBuffers(pointers.data(), sizes.data(), count);
        EXPECT_EQ(together, alone) << set.size() << " sizes, " << count << " buffers";
      }
    }
  });
}

TEST(CipherRijndael, KeyStringBytesAllCount) {
  std::vector<uint8_t> a(16), b(16), plain(16, 0x11);
  TCipher_Rijndael("abc").EncodeBuffer(plain.data(), a.data(), 16);
  // The same text with a zero byte appended must key differently, as every byte of the string is
  // hashed.
  TCipher_Rijndael(std::string("abc\0", 4)).EncodeBuffer(plain.data(), b.data(), 16);
  EXPECT_NE(a, b);
}

TEST(CipherRijndael, DestructorLeavesNoKeyMaterial) {
  // Placement new into raw storage lets the test read the object's bytes after the destructor has
  // run.
  alignas(TCipher_Rijndael) unsigned char storage[sizeof(TCipher_Rijndael)];
  auto* cipher = new (storage) TCipher_Rijndael("secret");
  uint8_t buffer[40] = {};
  cipher->DecodeBuffer(buffer, buffer, sizeof(buffer));  // fills the decryption schedule too
  std::vector<uint32_t> words;
  // Captures encryption schedule words 4-59 before destruction.
  for (size_t i = 4; i < 60; ++i) words.push_back(cipher->RoundKeyWord(i));
  cipher->~TCipher_Rijndael();
  // Every byte offset is checked, so no captured word may remain anywhere in the object, aligned
  // or not.
  for (size_t off = 0; off + 4 <= sizeof(storage); ++off) {
    uint32_t w;
    std::memcpy(&w, storage + off, 4);
    for (uint32_t k : words) ASSERT_NE(w, k) << off;
  }
}

TEST(CipherRijndael, UnkeyedCipherRaisesCode3) {
  TCipher_Rijndael cipher;
  uint8_t buffer[16] = {};
  try {
    cipher.EncodeBuffer(buffer, buffer, sizeof(buffer));
    FAIL();
  } catch (const ECipherException& e) {
    // Code 3 and this exact message are what callers see for a cipher used before keying.
    EXPECT_EQ(e.code(), 3);
    EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
  EXPECT_THROW(cipher.DecodeBuffer(buffer, buffer, 16), ECipherException);
}

}  // namespace
}  // namespace hintarium::edb
