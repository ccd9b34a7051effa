/*
 * Checks RIPEMD-256 against fixed vectors, checks that feeding the same bytes in uneven pieces
 * gives the one-call digest, and checks the CRC-32 digest as bytes, Base64 and hexadecimal text.
 */
#include "edb/container/hash.h"

#include <gtest/gtest.h>

#include <string>

namespace hintarium::edb {
namespace {

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// Digests are compared as kFormatHEXL text, which the expected lowercase strings match.
std::string RipeMD256Hex(const std::string& message) {
  return THash_RipeMD256().CalcBuffer(message.data(), message.size(), kFormatHEXL);
}

// The published RIPEMD-256 test vectors (messages across the 56- and 64-byte boundaries).
TEST(HashRipeMD256, PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {Repeat("1234567890", 8), "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
  };
  for (const Case& c : cases) EXPECT_EQ(RipeMD256Hex(c.message), c.digest) << c.message;
}

TEST(HashRipeMD256, PiecewiseCalcEqualsOneCall) {
  std::string message(1000, '\0');
  // Each byte is i*31 cut to 8 bits, so neighbouring pieces hold different values.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 31);
  std::string whole = THash_RipeMD256().CalcBinary(message.data(), message.size());
  THash_RipeMD256 hash;
  // Piece sizes run 1, 3, 7, 15, 31, 63, 30, 61, 26, ... (twice the step mod 97, plus 1) and never
  // exceed 97, so pieces end at varying offsets inside 64-byte blocks; min trims the last piece.
  for (size_t pos = 0, step = 1; pos < message.size(); pos += step, step = step * 2 % 97 + 1) {
    hash.Calc(message.data() + pos, std::min(step, message.size() - pos));
  }
  hash.Done();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hash.DigestKey()), 32), whole);
}

TEST(HashCRC32, AbcDigestAndTexts) {
  THash_CRC32 crc;
  // One object is reused because each CalcBinary calls Init first; the four bytes are the CRC
  // value, low byte first.
  EXPECT_EQ(crc.CalcBinary("abc", 3), std::string("\xC2\x41\x24\x35"));
  EXPECT_EQ(crc.DigestKeySize(), 4u);
  EXPECT_EQ(crc.CalcBuffer("abc", 3, kFormatDefault), "wkEkNQ==");
  EXPECT_EQ(crc.CalcBuffer("abc", 3, kFormatHEX), "C2412435");
  // An empty buffer leaves the checksum at 0, giving four zero bytes in Base64.
  EXPECT_EQ(crc.CalcBuffer("", 0), "AAAAAA==");
}

}  // namespace
}  // namespace hintarium::edb
