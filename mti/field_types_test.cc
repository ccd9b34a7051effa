/*
 * Tests field_types' conversions and type table on a 64-byte record image, with the field's value
 * at offset 8 and its status byte at index 0.
 */
#include "mti/field_types.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/little_endian.h"
#include "mti/mti_errors.h"
#include "mti/real48.h"
#include "mti/table_definition.h"

namespace hintarium::mti {
namespace {

// A size of 0 means the type's stored width.
FieldDef Def(char type, int size = 0) {
  FieldDef f;
  f.name = "F";
  f.type = type;
  f.size = size ? size : StoredWidth(type, 0);
  f.offset = 8;
  return f;
}

TEST(FieldTypesTest, TextToValueByType) {
  std::vector<uint8_t> rec(64, 0xEE);
  auto set = [&](char type, const std::string& text, int size = 0) {
    // Refilling with 0xEE before each call makes bytes left untouched by a conversion stand out.
    std::fill(rec.begin(), rec.end(), 0xEE);
    TextToFieldValue(Def(type, size), 0, text, rec.data());
  };
  set('I', "-42");
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(LoadI32(&rec[8]), -42);
  set('B', "true");
  EXPECT_EQ(rec[8], 1);
  EXPECT_EQ(rec[9], 0);
  set('B', "FALSE");
  EXPECT_EQ(rec[8], 0);
  set('C', "$12.5");
  EXPECT_EQ(LoadF64(&rec[8]), 12.5);
  set('F', "1e3");
  EXPECT_EQ(LoadF64(&rec[8]), 1000.0);
  set('R', "2.5");
  EXPECT_EQ(Real48ToDouble(&rec[8]), 2.5);
  set('D', "2006-09-01");
  EXPECT_EQ(LoadF64(&rec[8]), 38961.0);
  set('D', "01.09.2006 12:00");
  // The same day written in dotted form, with 12:00 adding half a day.
  EXPECT_EQ(LoadF64(&rec[8]), 38961.5);
  set('S', "Hintarium", 6);  // cut to size - 1, zero-terminated
  // A width of 6 keeps 5 characters and a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[8]), 6), std::string("Hinta\0", 6));
  set('S', "", 6);  // an empty text gives null
  EXPECT_EQ(rec[0], 0);
  EXPECT_EQ(rec[8], 0);
}

TEST(FieldTypesTest, ConversionErrors) {
  std::vector<uint8_t> rec(64, 0);
  try {
    TextToFieldValue(Def('B'), 0, "maybe", rec.data());
    FAIL();
  } catch (const EMTBError& e) {
    EXPECT_STREQ(e.what(), " is not a valid data value maybe");
  }
  try {
    TextToFieldValue(Def('M'), 0, "memo", rec.data());
    FAIL();
  } catch (const EMTBError& e) {
    EXPECT_STREQ(e.what(), "Invalid field type for field ");
  }
  EXPECT_THROW(TextToFieldValue(Def('I'), 0, "12x", rec.data()), Exception);
  EXPECT_THROW(TextToFieldValue(Def('I'), 0, "99999999999", rec.data()), Exception);
  EXPECT_THROW(TextToFieldValue(Def('F'), 0, "abc", rec.data()), Exception);
  EXPECT_THROW(TextToFieldValue(Def('D'), 0, "yesterday", rec.data()), Exception);
  // The status byte stays 0 because every failing conversion throws before it is set.
  EXPECT_EQ(rec[0], 0);  // nothing was set
}

TEST(FieldTypesTest, TypeTable) {
  EXPECT_STREQ(FieldTypeOf('E').name, "Rich Memo");
  EXPECT_STREQ(FieldTypeOf('Q').name, "Unknown");
  EXPECT_EQ(StoredWidth('R', 0), 6);
  EXPECT_EQ(StoredWidth('S', 81), 81);
  EXPECT_EQ(KindOfType('A'), FieldKind::AutoInc);
  EXPECT_TRUE(IsBlobType('G'));
  EXPECT_FALSE(IsBlobType('S'));
}

}  // namespace
}  // namespace hintarium::mti
