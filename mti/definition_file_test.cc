/*
 * Checks the serialized layout of a table definition. A schema is built into a definition and
 * written as fixed 520-byte blocks: the header, one block per field, then one per index. The tests
 * probe bytes at fixed offsets and read the file back. They also cover what each version reads,
 * the index option bits, the field and index limits, and blocks the record cannot hold.
 */
#include "mti/definition_file.h"

#include <gtest/gtest.h>

#include "data/little_endian.h"
#include "mti/mti_errors.h"
#include "mti/real48.h"
#include "mti/table_test_support.h"
#include "mti/table_writer.h"

namespace hintarium::mti {
namespace {

using table_test::I32At;
using table_test::SchemaField;

// Three fields (a 21-byte string, an integer, a real) and two indexes; the integer field carries
// every attribute and the second index has options 2 | 4 = 6, so each optional part of the layout
// holds a value.
TableSchema SmallSchema(double version) {
  TableSchema s;
  s.version = version;
  s.fields = {SchemaField("Titel", 'S', 21), SchemaField("Nr", 'I'), SchemaField("Preis", 'R')};
  s.fields[1].required = true;
  s.fields[1].default_value = "7";
  s.fields[1].min_value = "1";
  s.fields[1].max_value = "99";
  s.indexes = {{"Primary", {"Titel"}, 0}, {"ByNr", {"Nr", "Titel"}, 2 | 4}};
  return s;
}

TEST(DefinitionFileTest, WritesEveryBlockByteForByte) {
  std::string bytes = SerializeDefinition(BuildDefinition(SmallSchema(5.0)));
  // Six blocks: the header, three field blocks and two index blocks.
  ASSERT_EQ(bytes.size(), 6u * 520);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // Header block.
  EXPECT_EQ(I32At(bytes, 320), 3);
  EXPECT_EQ(I32At(bytes, 324), 2);
  // One status byte per field (3), then the string's 21, the integer's 4 and the real's 6 bytes,
  // giving 34.
  EXPECT_EQ(I32At(bytes, 328), 3 + 21 + 4 + 6);  // status bytes, then values in field order
  EXPECT_EQ(I32At(bytes, 332), 0);
  // The version is stored as a 48-bit real at offset 418 of the header.
  EXPECT_EQ(Real48ToDouble(b + 418), 5.0);
  // Field block 1 ("Nr").
  const size_t f = 2 * 520;
  // Names are length-prefixed: the length byte, then the characters.
  EXPECT_EQ(b[f], 2);
  EXPECT_EQ(bytes.substr(f + 1, 2), "Nr");
  EXPECT_EQ(b[f + 65], 'I');
  // Byte 128 is the length of the default text "7", which follows at 129; the minimum and maximum
  // texts are prefixed the same way at 192 and 256.
  EXPECT_EQ(b[f + 128], 1);
  EXPECT_EQ(bytes[f + 129], '7');
  EXPECT_EQ(bytes.substr(f + 193, 1), "1");
  EXPECT_EQ(bytes.substr(f + 257, 2), "99");
  EXPECT_EQ(I32At(bytes, f + 320), 4);
  // Nr's value starts after the 3 status bytes and Titel's 21 bytes, at offset 24.
  EXPECT_EQ(I32At(bytes, f + 324), 24);
  for (size_t at : {332, 336, 340, 344}) EXPECT_EQ(I32At(bytes, f + at), 1);
  // Index block 1.
  const size_t x = 5 * 520;
  EXPECT_EQ(bytes.substr(x, 5), std::string("\x04") + "ByNr");
  EXPECT_EQ(I32At(bytes, x + 320), 2);
  // Key fields are stored as field numbers in key order: Nr is 1, Titel 0.
  EXPECT_EQ(I32At(bytes, x + 324), 1);
  EXPECT_EQ(I32At(bytes, x + 328), 0);
  // The index options are a 48-bit real at offset 400 of the index block.
  EXPECT_EQ(Real48ToDouble(b + x + 400), 6.0);
  // Everything the layout leaves free is zero.
  for (size_t i = 0; i < 320; ++i) ASSERT_EQ(b[i], 0) << i;
  for (size_t i = 66; i < 128; ++i) ASSERT_EQ(b[f + i], 0) << i;
}

TEST(DefinitionFileTest, ReadsBackWhatItWrote) {
  TableDefinition def = ParseDefinition(SerializeDefinition(BuildDefinition(SmallSchema(5.0))));
  ASSERT_EQ(def.fields.size(), 3u);
  // V is the version times ten, so 5.0 reads as 50.
  EXPECT_EQ(def.V, 50);
  EXPECT_TRUE(def.LargeIndexFormat());
  EXPECT_EQ(def.fields[1].offset, 24);
  EXPECT_TRUE(def.fields[1].required);
  EXPECT_EQ(def.fields[1].default_text, "7");
  EXPECT_EQ(def.fields[1].max_text, "99");
  // Index 0 reads as primary although its options were written as 0.
  EXPECT_EQ(def.indexes[0].options, kIndexPrimary);
  EXPECT_EQ(def.indexes[1].options, 6);
  EXPECT_EQ(def.indexes[1].fields, (std::vector<int>{1, 0}));
  EXPECT_EQ(def.FindIndex("ByNr"), 1);
  EXPECT_EQ(def.FindIndex("bynr"), -1);  // index names compare exactly
}

TEST(DefinitionFileTest, VersionSelectsOptionalContent) {
  std::string bytes = SerializeDefinition(BuildDefinition(SmallSchema(5.0)));
  auto* b = reinterpret_cast<uint8_t*>(bytes.data());
  struct Case {
    double version;
    int V;
    bool large, attributes, options;
  } cases[] = {{1.9, 18, false, false, false},
               {2.0, 20, false, true, false},
               {2.9, 29, false, true, false},
               {3.0, 30, true, true, false},
               {4.0, 40, true, true, true}};
  // Only the stored version is patched before each reparse. Below 2.0 the field's required flag
  // and default are ignored, and from 3.0 the large index format applies. From 4.0 the index
  // options are read; earlier versions read them as 0.
  for (const Case& c : cases) {
    DoubleToReal48(c.version, b + 418);
    TableDefinition def = ParseDefinition(bytes);
    EXPECT_EQ(def.V, c.V) << c.version;
    EXPECT_EQ(def.LargeIndexFormat(), c.large) << c.version;
    EXPECT_EQ(def.fields[1].required, c.attributes) << c.version;
    EXPECT_EQ(def.fields[1].has_default, c.attributes) << c.version;
    EXPECT_EQ(def.indexes[1].options, c.options ? 6 : 0) << c.version;
    EXPECT_EQ(def.indexes[0].options & kIndexPrimary, kIndexPrimary);  // whatever the block says
  }
}

// The options are a real truncated to an integer of which the bits 1, 2 and 4 count.
TEST(DefinitionFileTest, IndexOptionsAreTheLowBitsOfTheTruncatedReal) {
  TableDefinition built = BuildDefinition(SmallSchema(5.0));
  std::string bytes = SerializeDefinition(built);
  // Block 0 is the header, then one block per field, then the index blocks.
  uint8_t* options = reinterpret_cast<uint8_t*>(bytes.data()) +
                     (1 + built.fields.size() + 1) * kDefinitionBlockSize + 400;
  // Traced: 12 is 8 + 4, of which only 4 counts; 13.9 truncates to 13 = 8 + 4 + 1, giving 5; -2
  // keeps its low bits 2 and 4, giving 6; 1e30 reads as 0.
  const std::pair<double, int> cases[] = {{6, 6}, {12, 4}, {13.9, 5}, {15, 7},
                                          {8, 0}, {-2, 6}, {0.5, 0},  {1e30, 0}};
  for (auto [stored, read] : cases) {
    DoubleToReal48(stored, options);
    EXPECT_EQ(ParseDefinition(bytes).indexes[1].options, read) << stored;
  }
}

// 76 fields and 26 indexes are accepted; one more of either, patched into the header's counts, is
// refused with its own message.
TEST(DefinitionFileTest, LimitsOfFieldsAndIndexes) {
  auto schema = [](int fields, int indexes) {
    TableSchema s;
    for (int i = 0; i < fields; ++i) s.fields.push_back(SchemaField("F" + std::to_string(i), 'I'));
    for (int i = 0; i < indexes; ++i) s.indexes.push_back({"X" + std::to_string(i), {"F0"}, 0});
    return s;
  };
  std::string bytes = SerializeDefinition(BuildDefinition(schema(76, 26)));
  TableDefinition def = ParseDefinition(bytes);
  EXPECT_EQ(def.fields.size(), 76u);
  EXPECT_EQ(def.indexes.size(), 26u);

  std::string more_fields = bytes;
  StoreI32(reinterpret_cast<uint8_t*>(more_fields.data()) + 320, 77);
  try {
    ParseDefinition(more_fields);
    FAIL();
  } catch (const EMiniTbDBError& e) {
    EXPECT_STREQ(e.what(), "Number of fields in table exceeds maximum");
  }
  std::string more_indexes = bytes;
  StoreI32(reinterpret_cast<uint8_t*>(more_indexes.data()) + 324, 27);
  try {
    ParseDefinition(more_indexes);
    FAIL();
  } catch (const EMiniTbDBError& e) {
    EXPECT_STREQ(e.what(), "Number of indexes in table exceeds maximum");
  }
}

TEST(DefinitionFileTest, RefusesBlocksTheRecordCannotHold) {
  std::string good = SerializeDefinition(BuildDefinition(SmallSchema(5.0)));
  struct Patch {
    size_t offset;
    int32_t value;
  } patches[] = {
      {328, 4},             // record smaller than 8 bytes
      {2 * 520 + 324, 40},  // field value past the record's end
      {2 * 520 + 324, 1},   // value inside the status bytes
      {1 * 520 + 320, 0},   // string of size 0
      {5 * 520 + 320, 11},  // more than 10 key fields
      {5 * 520 + 324, 3},   // key field outside the table
      {324, 0},             // no index 0
  };
  // Each patch changes one int32 of an otherwise valid file, and every patched file must be
  // refused; the record is 34 bytes with 3 fields, so value offset 40 and key field 3 are out of
  // range.
  for (const Patch& p : patches) {
    std::string bytes = good;
    StoreI32(reinterpret_cast<uint8_t*>(bytes.data()) + p.offset, p.value);
    EXPECT_THROW(ParseDefinition(bytes), EMiniTbDBError) << p.offset;
  }
  // A file one byte short of whole blocks is refused too.
  EXPECT_THROW(ParseDefinition(good.substr(0, good.size() - 1)), EMiniTbDBError);
}

}  // namespace
}  // namespace hintarium::mti
