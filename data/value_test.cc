/*
 * Tests of Value's conversions and null behavior, and of the Windows-1252 codec and its case
 * folding.
 */
#include "data/value.h"

#include <gtest/gtest.h>

#include "data/exception.h"
#include "data/text_codec.h"

namespace hintarium {
namespace {

TEST(Value, NullReadsAsEmptyZeroAndFalse) {
  Value null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.AsText(), "");
  EXPECT_EQ(null.AsInteger(), 0);
  EXPECT_EQ(null.AsFloat(), 0.0);
  EXPECT_FALSE(null.AsBoolean());
  EXPECT_EQ(null.AsDateTime(), 0.0);
  // Two nulls are equal, but null is not equal to empty text, because their kinds differ.
  EXPECT_EQ(null, Value());
  EXPECT_FALSE(null == Value::Text(""));
}

TEST(Value, Conversions) {
  EXPECT_EQ(Value::Text("42").AsInteger(), 42);
  EXPECT_EQ(Value::Text("2.5").AsFloat(), 2.5);
  EXPECT_EQ(Value::Float(2.5).AsText(), "2.5");
  EXPECT_EQ(Value::Boolean(true).AsText(), "True");
  // Day 38961.5 is written as date-time text, with the fraction .5 shown as noon.
  EXPECT_EQ(Value::DateTime(38961.5).AsText(), "2006-09-01T12:00:00.000");
  // Text holding only a date parses to a whole day number.
  EXPECT_EQ(Value::Text("2006-09-01").AsDateTime(), 38961);
  EXPECT_EQ(Value::DateTime(38961.25).AsFloat(), 38961.25);
  EXPECT_THROW(Value::Text("4x").AsInteger(), Exception);
  EXPECT_THROW(Value::Text("abc").AsFloat(), Exception);
  EXPECT_THROW(Value::Text("maybe").AsBoolean(), Exception);
  EXPECT_THROW(Value::Text("yesterday").AsDateTime(), Exception);
}

TEST(TextCodec, Windows1252BothWays) {
  // Three bytes at or above 0x80 convert to their multi-byte UTF-8 forms, and the next line
  // converts them back.
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80 \x9F"), "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8");
  EXPECT_EQ(Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8"), "caf\xE9 \x80 \x9F");
  // A byte the code page leaves undefined survives the round trip.
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8("\x81")), "\x81");
  // A character the code page cannot hold becomes '?'.
  EXPECT_EQ(Utf8ToCp1252("\xE6\x97\xA5"), "?");
}

TEST(TextCodec, CaseIgnoringComparison) {
  // Letters above 0x7F are uppercased through the code page as well, not only ASCII letters.
  EXPECT_EQ(UpperCase1252("titel \xE9\xFF"), "TITEL \xC9\x9F");
  EXPECT_TRUE(EqualsIgnoreCase("Titel", "TITEL"));
  EXPECT_TRUE(
      EqualsIgnoreCase("\xFC"
                       "ber",
                       "\xDC"
                       "BER"));
  // Strings of different lengths are unequal before any byte is compared.
  EXPECT_FALSE(EqualsIgnoreCase("Titel", "Titelx"));
}

TEST(TextCodec, AsciiLowerCaseLeavesOtherBytes) {
  EXPECT_EQ(AsciiLowerCase("CHEAT.Mti@[Z]"), "cheat.mti@[z]");
  // Bytes at or above 0x80 and digits pass through unchanged.
  EXPECT_EQ(AsciiLowerCase("\xC4\xC9\xDC\x80 09"), "\xC4\xC9\xDC\x80 09");
}

}  // namespace
}  // namespace hintarium
