/*
 * Checks record geometry against worked sizes and offsets, checks that layouts refuse widths and
 * field counts, and checks that table and field headers round-trip in both header layouts.
 */
#include "edb/tables/record_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "edb/tables/field_types.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {
namespace {

std::vector<TFieldHeader> IntegerFields(int count) {
  std::vector<TFieldHeader> fields;
  for (int i = 0; i < count; ++i) fields.push_back({"f" + std::to_string(i), eftInteger, 4, false});
  return fields;
}

TEST(RecordLayout, NullBitmapAndTailFollowTheFieldCount) {
  struct Case {
    int fields;
    int32_t bitmap;
    int32_t tail;
  };
  // 120 fields need 15 bitmap bytes, and 15 + 17 still falls to the 32-byte floor; 200 need 25,
  // and 25 + 17 = 42 passes it; no fields give an empty bitmap.
  for (const Case& c : {Case{9, 2, 32}, Case{120, 15, 32}, Case{200, 25, 42}, Case{0, 0, 32}}) {
    TRecordLayout layout(IntegerFields(c.fields), 4.5);
    EXPECT_EQ(layout.NullBitmapSize(), c.bitmap) << c.fields;
    EXPECT_EQ(layout.TailSize(), c.tail) << c.fields;
    EXPECT_EQ(layout.DataSize(), 4 * c.fields);
    EXPECT_EQ(layout.RecordSize(), 4 * c.fields + c.tail);
  }
  // Tables before 1.24 keep an 8-byte bitmap.
  EXPECT_EQ(TRecordLayout(IntegerFields(9), 1.2).NullBitmapSize(), 8);
}

TEST(RecordLayout, OffsetsAreRunningSumsAndTheTailIsPlacedBehindTheData) {
  std::vector<TFieldHeader> fields = {{"Titel", eftString, 41, false},
                                      {"Zahl", eftInteger, 4, false},
                                      {"Text", eftMemo, 0, false},
                                      {"Datum", eftDateTime, 8, false}};
  TRecordLayout layout(fields, 4.5);
  EXPECT_EQ(layout.FieldOffset(1), 41);
  EXPECT_EQ(layout.FieldOffset(2), 45);
  // The memo field takes 0 data bytes, so it shares offset 45 with the DateTime behind it, and 45
  // + 8 gives a data size of 53.
  EXPECT_EQ(layout.FieldOffset(3), 45);
  EXPECT_EQ(layout.DataSize(), 53);

  std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()), 0xAA);
  TRecordImage record(layout, image.data());
  record.Clear(7);
  EXPECT_EQ(record.RecordID(), 7);
  EXPECT_EQ(image[53], 7);
  EXPECT_EQ(image[57], 0x0F);  // four null bits set
  record.SetNull(1, false);
  // The bitmap sits at 53 + 4 = 57; clearing field 1 takes mask 0x02 off 0x0F, leaving 0x0D.
  EXPECT_EQ(image[57], 0x0D);
  EXPECT_FALSE(record.IsNull(1));
  EXPECT_TRUE(record.IsNull(3));
  record.SetCrcText("abcdefgh");
  // The CRC text follows the one-byte bitmap at 58, its length byte first and the characters after
  // it.
  EXPECT_EQ(image[58], 8);
  EXPECT_EQ(std::memcmp(&image[59], "abcdefgh", 8), 0);
  EXPECT_EQ(record.CrcText(), "abcdefgh");
}

TEST(RecordLayout, RefusesWidthsReadersCannotDecode) {
  // An 8-byte Integer and a 0-byte String are refused widths; two 40000-byte fields total 80000,
  // past 65535; 65 fields exceed the 64 null bits of a version 1.2 table.
  EXPECT_THROW(TRecordLayout({{"a", eftInteger, 8, false}}, 4.5), std::exception);
  EXPECT_THROW(TRecordLayout({{"a", eftString, 0, false}}, 4.5), std::exception);
  EXPECT_THROW(TRecordLayout({{"a", eftBytes, 40000, false}, {"b", eftBytes, 40000, false}}, 4.5),
               std::exception);
  EXPECT_THROW(TRecordLayout(IntegerFields(65), 1.2), std::exception);
}

TEST(TableHeader, VersionIsFoundAtEitherPlace) {
  auto with = [](size_t offset, double value) {
    std::vector<uint8_t> head(276, 0);
    std::memcpy(head.data() + offset, &value, 8);
    return head;
  };
  struct Case {
    size_t offset;
    double stored;
    int64_t file_size;
    double version;
  };
  // At offset 40, 4.0 is taken while 1.11 and 4.501 give 2.1. At 268, 4.5 and 4.5005 are taken but
  // 4.499 is not. A 272-byte file cannot hold the 8 bytes at 268, so it gives 2.1 too.
  for (const Case& c :
       {Case{40, 4.0, 1000, 4.0}, Case{40, 1.11, 1000, 2.1}, Case{40, 4.501, 1000, 2.1},
        Case{268, 4.5, 1000, 4.5}, Case{268, 4.5005, 1000, 4.5005}, Case{268, 4.499, 1000, 2.1},
        Case{268, 4.5, 272, 2.1}}) {
    std::vector<uint8_t> head = with(c.offset, c.stored);
    EXPECT_EQ(DetectTableVersion(head.data(), head.size(), c.file_size), c.version)
        << c.offset << " " << c.stored;
  }
}

TEST(TableHeader, BothLayoutsRoundTrip) {
  TTableHeader header;
  header.LastAutoInc = 12;
  header.AutoIncFieldName = "id";
  header.FieldCount = 3;
  header.RecordCount = 9;
  header.AutoIncVisible = kAutoIncVisible;
  header.BLOBCompression = 1;
  header.Encrypted = 1;
  header.ChangeCounter = 0x1234;
  for (double version : {4.5, 4.0}) {
    header.Version = version;
    std::vector<uint8_t> bytes = EncodeTableHeader(header);
    // The 4.5 header is 284 bytes and the 4.0 header 56, so each encoding is checked at its own
    // size and flags offset.
    ASSERT_EQ(bytes.size(), version == 4.5 ? 284u : 56u);
    size_t flags = version == 4.5 ? 276 : 48;
    EXPECT_EQ(bytes[flags + 3], 0x34);  // copy of the counter's low byte
    TTableHeader back = DecodeTableHeader(bytes.data(), version);
    EXPECT_EQ(back.LastAutoInc, 12);
    EXPECT_EQ(back.AutoIncFieldName, "id");
    EXPECT_EQ(back.FieldCount, 3);
    EXPECT_EQ(back.RecordCount, 9);
    EXPECT_EQ(back.AutoIncVisible, kAutoIncVisible);
    EXPECT_EQ(back.ChangeCounter, 0x1234);
    TFieldHeader field{"Titel", eftString, 31, true};
    std::vector<uint8_t> field_bytes = EncodeFieldHeader(field, version);
    // Field headers also differ, 267 bytes for 4.5 against 32 for 4.0, and the name, size and
    // Required flag must survive both.
    ASSERT_EQ(field_bytes.size(), version == 4.5 ? 267u : 32u);
    TFieldHeader field_back = DecodeFieldHeader(field_bytes.data(), version);
    EXPECT_EQ(field_back.Name, "Titel");
    EXPECT_EQ(field_back.Size, 31);
    EXPECT_TRUE(field_back.Required);
  }
}

}  // namespace
}  // namespace hintarium::edb
