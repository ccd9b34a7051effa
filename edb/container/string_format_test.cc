/*
 * Checks the encoders against fixed outputs and round-trips every format across lengths around the
 * 45-byte UU/XX line size. It also checks the exact message of each decoding error.
 */
#include "edb/container/string_format.h"

#include <gtest/gtest.h>

#include <string>

namespace hintarium::edb {
namespace {

const int kAllFormats[] = {kFormatDefault, kFormatCopy, kFormatHEX, kFormatHEXL,
                           kFormatMIME64,  kFormatUU,   kFormatXX};

TEST(StringFormat, KnownEncodings) {
  const std::string bytes("\xC2\x41\x24\x35\x00\xFF", 6);
  EXPECT_EQ(StrToFormat(bytes, kFormatHEX),
            "C2412435"
            "00FF");
  EXPECT_EQ(StrToFormat(bytes, kFormatHEXL),
            "c2412435"
            "00ff");
  EXPECT_EQ(StrToFormat(bytes, kFormatMIME64), "wkEkNQD/");
  // "Ma" needs one '=' pad character and "M" needs two. This also shows that kFormatDefault
  // encodes as Base64.
  EXPECT_EQ(StrToFormat("Ma", 2, kFormatDefault), "TWE=");
  EXPECT_EQ(StrToFormat("M", 1, kFormatMIME64), "TQ==");
  EXPECT_EQ(StrToFormat(bytes, kFormatCopy), bytes);
  EXPECT_EQ(StrToFormat("Cat", 3, kFormatUU), "#0V%T");
  EXPECT_EQ(StringFormatName(kFormatDefault), "MIME Base 64");
}

TEST(StringFormat, EveryFormatRoundTrips) {
  // Lengths 44, 45 and 46 sit either side of one UU/XX line, 0 gives empty text, and 200 spans
  // several lines.
  for (size_t length : {0, 1, 2, 3, 44, 45, 46, 200}) {
    std::string bytes(length, '\0');
    // Stepping down by 13 from 255 gives bytes spread across the full range, including high-bit
    // values.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(255 - i * 13);
    for (int format : kAllFormats) {
      EXPECT_EQ(FormatToStr(StrToFormat(bytes, format), format), bytes) << format << " " << length;
    }
  }
}

TEST(StringFormat, Errors) {
  struct Case {
    std::string text;
    int format;
    const char* message;
  } cases[] = {
      {"00", 7, "String Format \"7\" not exists."},
      {"0G", kFormatHEX, "Input is not an valid Hexadecimal Format."},
      {"ABC", kFormatHEXL, "Input is not an valid Hexadecimal lowercase Format."},
      {"ab!d", kFormatMIME64, "Input is not an valid MIME Base 64 Format."},
      {"QUJD=", kFormatMIME64, "Input is not an valid MIME Base 64 Format."},
      {"Q", kFormatDefault, "Input is not an valid MIME Base 64 Format."},
      {"#0V%", kFormatUU, "Input is not an valid UU Coding Format."},
      {"~~~~~", kFormatXX, "Input is not an valid XX Coding Format."},
  };
  // Each case must throw EStringFormat with exactly the listed message. A call that returns
  // instead is reported as a failure showing the text.
  for (const Case& c : cases) {
    try {
      FormatToStr(c.text, c.format);
      ADD_FAILURE() << c.text;
    } catch (const EStringFormat& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Code 0 is not a known format, so encoding raises just as decoding does.
  EXPECT_THROW(StrToFormat("x", 1, 0), EStringFormat);
}

}  // namespace
}  // namespace hintarium::edb
