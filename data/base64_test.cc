/*
 * Checks EncodeBase64 and DecodeBase64 against fixed pairs in both directions, including decoding
 * with the padding left out, and checks that malformed text decodes to nothing.
 */
#include "data/base64.h"

#include <gtest/gtest.h>

namespace hintarium {
namespace {

TEST(Base64, KnownTextsBothWays) {
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, text] : pairs) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EncodeBase64(bytes), text);
    EXPECT_EQ(DecodeBase64(text), bytes);
  }
  EXPECT_EQ(DecodeBase64("Zg"), "f");  // padding may be left out
  EXPECT_EQ(DecodeBase64("Zm8"), "fo");
}

TEST(Base64, TextThatIsNotBase64GivesNothing) {
  // Covers a single leftover character, short padding, a character outside the alphabet, padding
  // after a complete group, padding followed by more text, and a line break.
  for (const char* text : {"Z", "Zg=", "ab!d", "QUJD=", "Zg==Zg==", "Zm9v\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DecodeBase64(text).has_value());
  }
}

}  // namespace
}  // namespace hintarium
