/*
 * Checks the password block through its byte layout: R and its checksum, zeros where nothing is
 * stored, the recovery and question areas decrypted by hand, and the length limits.
 */
#include "edb/container/password_block.h"

#include <gtest/gtest.h>

#include <string>

#include "data/exception.h"
#include "edb/container/checksum.h"
#include "edb/container/cipher.h"

namespace hintarium::edb {
namespace {

// Reads a little-endian 32-bit value; the top byte is widened before the 24-bit shift so it can't
// overflow a signed int.
uint32_t Int32At(const PasswordBlock& block, size_t offset) {
  return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
         uint32_t{block[offset + 3]} << 24;
}

bool AllZero(const PasswordBlock& block, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (block[i] != 0) return false;
  }
  return true;
}

TEST(PasswordBlock, RightPasswordGivesTheKeyStringWrongOneFails) {
  PasswordBlock block = MakePasswordBlock("864208642", "", "");
  std::string key;
  ASSERT_TRUE(CheckPassword(block.data(), "864208642", key));
  ASSERT_EQ(key.size(), kKeyStringSize);
  EXPECT_EQ(key[32], '\0');
  // Every byte of R lies in 1..254, the range it is drawn from.
  for (int i = 0; i < 32; ++i) {
    EXPECT_GE(static_cast<uint8_t>(key[i]), 1);
    EXPECT_LE(static_cast<uint8_t>(key[i]), 254);
  }
  EXPECT_EQ(Int32At(block, 64), Crc16Arc(key.data(), 32));
  // With no question, the recovery area (32..64) and everything from 68 to the end stay zero.
  EXPECT_TRUE(AllZero(block, 32, 64) && AllZero(block, 68, 172));

  std::string again;
  EXPECT_TRUE(CheckPassword(block.data(), "864208642", again));
  EXPECT_EQ(again, key);
  std::string wrong;
  EXPECT_FALSE(CheckPassword(block.data(), "864208643", wrong));
  EXPECT_EQ(wrong.size(), kKeyStringSize);
  EXPECT_FALSE(CheckPassword(block.data(), "", wrong));

  std::string other_key;
  // A second block for the same password holds a different R, so its key string differs.
  ASSERT_TRUE(CheckPassword(MakePasswordBlock("864208642", "", "").data(), "864208642", other_key));
  EXPECT_NE(other_key, key);  // fresh R every time
}

TEST(PasswordBlock, QuestionAndAnswerFillTheRecoveryArea) {
  const std::string password(32, 'p');  // the longest allowed
  PasswordBlock block = MakePasswordBlock(password, "Name of the cat?", "Tom");
  std::string key;
  EXPECT_TRUE(CheckPassword(block.data(), password, key));

  uint8_t recovery[32];
  TCipher_Rijndael("Tom").DecodeBuffer(block.data() + 32, recovery, 32);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(recovery), 32), password);
  EXPECT_EQ(Int32At(block, 68), Crc16Arc(recovery, 32));

  uint8_t question[100];
  TCipher_Rijndael(kQuestionKey).DecodeBuffer(block.data() + 72, question, 100);
  // The question's zero padding ends the C string after its 16 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(question)), "Name of the cat?");
}

TEST(PasswordBlock, LengthLimits) {
  try {
    MakePasswordBlock(std::string(33, 'p'), "", "");
    FAIL();
  } catch (const Exception& e) {
    // 33 characters is the first length refused; 32 passes in the test above.
    EXPECT_STREQ(e.what(), "Password length should be shorter then 32");
  }
  try {
    MakePasswordBlock("p", std::string(101, 'q'), "a");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Question length should be shorter then 100");
  }
}

}  // namespace
}  // namespace hintarium::edb
