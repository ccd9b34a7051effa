/*
 * Tests TIndexKey comparisons on one-field keys packed from record images of a fixed
 * thirteen-field table, tie-breaking across two fields and constructor failures. It also
 * round-trips the index header encoding at three format versions and tests the index quicksort.
 * CompareCase turns each table row into a layout, a one-part header and a key. It packs the two
 * images and reduces the comparison to its sign, so every row states only its inputs and the
 * expected sign.
 */
#include "edb/tables/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "data/exception.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_sort.h"

namespace hintarium::edb {
namespace {

// One static vector, so every layout and key in these tests sees the same fields; Case::field and
// the header's field numbers are positions 0..12 in it.
const std::vector<TFieldHeader>& Fields() {
  static const std::vector<TFieldHeader> fields = {
      {"S", eftString, 11, false},      {"W", eftWideString, 12, false},
      {"Small", eftSmallint, 2, false}, {"Int", eftInteger, 4, false},
      {"Word", eftWord, 2, false},      {"Bool", eftBoolean, 2, false},
      {"F", eftFloat, 8, false},        {"Cur", eftCurrency, 8, false},
      {"Bcd", eftBCD, 8, false},        {"D", eftDate, 8, false},
      {"T", eftTime, 8, false},         {"DT", eftDateTime, 8, false},
      {"L", eftLargeint, 8, false},
  };
  return fields;
}

// The raw in-memory bytes of `value`, copied straight into field storage; for example
// Bytes<int32_t>(2) gives four bytes.
template <typename T>
std::string Bytes(T value) {
  std::string s(sizeof value, '\0');
  std::memcpy(s.data(), &value, sizeof value);
  return s;
}

// Each UTF-16 unit as its low byte followed by its high byte, so u"ab" becomes the four bytes 'a',
// 0, 'b', 0. This is the form in which the tests store WideString values.
std::string Wide(const std::u16string& text) {
  std::string s;
  for (char16_t c : text) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  return s;
}

// A marker value: CompareCase compares a row's value with it to set the field's null flag instead
// of copying bytes, so every other string is stored as data.
constexpr const char* kNull = "\xFF<null>";

// One comparison row: the field (or RecordID), the two stored values, the expected sign and the
// per-part options.
struct Case {
  int32_t field;  // -1: RecordID
  std::string a, b;
  int expected;  // sign
  bool case_insensitive = false;
  bool descending = false;
  bool partial = false;
};

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The header gets one part, whose ascending bit is set unless the row is descending.
int CompareCase(const Case& c) {
  const TRecordLayout layout(Fields(), 4.5);
  TIndexHeader header;
  header.Name = "k";
  header.Resize(1);
  header.FieldNumbers[0] = c.field;
  TIndexHeader::SetBit(header.AscendingBits, 0, !c.descending);
  TIndexHeader::SetBit(header.CaseInsBits, 0, c.case_insensitive);
  const TIndexKey key(header, Fields(), layout);
  // Starts from a zeroed record of RecordSize bytes, so untouched fields and null flags stay zero.
  // For RecordID, four bytes go to RecordIdOffset instead of into a field.
  auto image = [&](const std::string& value) {
    std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
    TRecordImage view(layout, record.data());
    if (c.field < 0) {
      std::memcpy(record.data() + layout.RecordIdOffset(), value.data(), 4);
    } else if (value == kNull) {
      view.SetNull(c.field, true);
    } else {
      std::memcpy(view.FieldData(c.field), value.data(), value.size());
    }
    return key.Extract(record.data());
  };
  // Both keys are compared in full (-1 parts), with the row's partial flag.
  return Sign(key.Compare(image(c.a).data(), image(c.b).data(), -1, c.partial));
}

// In the first row, -1 stored as four bytes reads 0xFFFFFFFF when unsigned, so it sorts after 1.
TEST(IndexKey, EveryIndexableTypeComparesByItsRules) {
  const double ms_per_day = 86400000.0;
  const std::vector<Case> cases = {
      {-1, Bytes<int32_t>(-1), Bytes<int32_t>(1), 1},  // RecordID unsigned
      {-1, Bytes<int32_t>(2), Bytes<int32_t>(2), 0},
      {0, "apple", "Apple", 0, true},
      {0, "apple", "apricot", -1},
      {0, "apple", "app", 0, false, false, true},  // partial key: as many characters as given
      {0, "apple", "apq", -1, false, false, true},
      {0, "APPLE", "app", 0, true, false, true},
      {0, "", "a", -1},
      {0, kNull, "a", -1},  // NULL is smaller than any value, also than ""
      {0, kNull, "", -1},
      {0, kNull, kNull, 0},
      {0, kNull, "a", 1, false, true},  // descending: NULL last
      {0, "b", "a", -1, false, true},
      {1, Wide(u"apple"), Wide(u"APPLE"), 0, true},
      {1, Wide(u"b"), Wide(u"a"), 1},
      {1, Wide(u"abc"), Wide(u"ab"), 0, false, false, true},
      {2, Bytes<int16_t>(-5), Bytes<int16_t>(3), -1},
      {3, Bytes<int32_t>(-70000), Bytes<int32_t>(70000), -1},
      {4, Bytes<uint16_t>(65535), Bytes<uint16_t>(1), 1},  // Word unsigned
      {5, Bytes<uint16_t>(1), Bytes<uint16_t>(0), 1},
      {5, Bytes<uint16_t>(0x0100), Bytes<uint16_t>(0), 0},  // the first byte only
      {6, Bytes(-1.5), Bytes(0.25), -1},
      {7, Bytes(10.01), Bytes(10.01), 0},
      {8, Bytes<int64_t>(5), Bytes<int64_t>(9), 0},  // BCD keys do not order
      {9, Bytes<int32_t>(0), Bytes<int32_t>(1), 0},  // day numbers below 1 count as 1
      {9, Bytes<int32_t>(-7), Bytes<int32_t>(2), -1},
      {9, Bytes<int32_t>(730000), Bytes<int32_t>(729999), 1},
      {10, Bytes<int32_t>(1000), Bytes<int32_t>(999), 1},
      {11, Bytes(730000 * ms_per_day + 5.4), Bytes(730000 * ms_per_day + 5.0), 0},  // rounded
      {11, Bytes(730000 * ms_per_day + 6.0), Bytes(730000 * ms_per_day + 5.0), 1},
      {11, Bytes(730000 * ms_per_day), Bytes(730001 * ms_per_day), -1},
      {12, Bytes<int64_t>(-(int64_t{1} << 40)), Bytes<int64_t>(1), -1},
  };
  // The row index in the message identifies which row failed.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CompareCase(cases[i]), cases[i].expected) << "case " << i;
  }
}

// The key is Int (field 3) followed by Small (field 2). Both images are zero except Small = 1 in
// `a`.
TEST(IndexKey, LaterFieldsDecideTiesAndBlobsCannotBeKeys) {
  const TRecordLayout layout(Fields(), 4.5);
  TIndexHeader header;
  header.Resize(2);
  header.FieldNumbers = {3, 2};
  TIndexHeader::SetBit(header.AscendingBits, 0, true);  // field 1 descending
  const TIndexKey key(header, Fields(), layout);
  std::vector<uint8_t> a(static_cast<size_t>(layout.RecordSize())), b = a;
  int16_t one = 1;
  std::memcpy(a.data() + layout.FieldOffset(2), &one, 2);
  // Int ties at 0; then Small 1 against 0 on the descending part puts `a` first, so the result is
  // negative.
  EXPECT_LT(key.Compare(key.Extract(a.data()).data(), key.Extract(b.data()).data()), 0);
  // With part_count 1, only Int takes part, and both images hold 0 there.
  EXPECT_EQ(key.Compare(key.Extract(a.data()).data(), key.Extract(b.data()).data(), 1), 0);

  std::vector<TFieldHeader> with_memo = {{"M", eftMemo, 0, false}};
  TRecordLayout memo_layout(with_memo, 4.5);
  TIndexHeader on_memo;
  on_memo.Resize(1);
  // A Memo field cannot be a key part. This is tried first with the field number Resize leaves,
  // then with 7, which names no field of the one-field list.
  EXPECT_THROW(TIndexKey(on_memo, with_memo, memo_layout), Exception);
  on_memo.FieldNumbers[0] = 7;
  EXPECT_THROW(TIndexKey(on_memo, with_memo, memo_layout), Exception);
}

// Nine parts with field numbers -1..7, part 8 ascending and part 1 case-insensitive. The expected
// sizes show a wider name from 4.5 on, and at 2.2 one byte fewer, with Options decoding as 0.
TEST(IndexHeader, BothNameWidthsAndTheOptionsByte) {
  TIndexHeader header;
  header.Name = "ByTitle";
  header.Resize(9);
  for (int32_t k = 0; k < 9; ++k) header.FieldNumbers[static_cast<size_t>(k)] = k - 1;
  TIndexHeader::SetBit(header.AscendingBits, 8, true);
  TIndexHeader::SetBit(header.CaseInsBits, 1, true);
  header.AllDescending = 1;
  header.Options = 6;
  struct Width {
    double version;
    size_t size;
    uint8_t options;
  };
  for (const Width& w : {Width{4.5, 256 + 4 + 36 + 4 + 3, 6}, Width{4.49, 21 + 4 + 36 + 4 + 3, 6},
                         Width{2.2, 21 + 4 + 36 + 4 + 2, 0}}) {
    std::vector<uint8_t> bytes = EncodeIndexHeader(header, w.version);
    ASSERT_EQ(bytes.size(), w.size) << w.version;
    TIndexHeader back;
    size_t used = 0;
    ASSERT_TRUE(DecodeIndexHeader(bytes.data(), bytes.size(), w.version, 100, back, used));
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back.Name, "ByTitle");
    EXPECT_EQ(back.FieldNumbers, header.FieldNumbers);
    EXPECT_EQ(back.AscendingBits, header.AscendingBits);
    EXPECT_EQ(back.CaseInsBits, header.CaseInsBits);
    EXPECT_EQ(back.AllDescending, 1);
    EXPECT_EQ(back.Options, w.options);
    // One byte short must fail, and so must a limit of 8 given for a header of nine parts where
    // 100 succeeds.
    EXPECT_FALSE(DecodeIndexHeader(bytes.data(), bytes.size() - 1, w.version, 100, back, used));
    EXPECT_FALSE(DecodeIndexHeader(bytes.data(), bytes.size(), w.version, 8, back, used));
  }
}

// Keys 0..12 drawn at random give many duplicates. The checks are that entries stay a permutation,
// keys do not decrease, and progress never falls and ends at 100 from two entries on.
TEST(IndexSort, QuicksortOrdersDuplicatesAndReportsGrowingProgress) {
  std::mt19937 random(7);
  for (int n : {0, 1, 2, 3, 17, 1000, 5000}) {
    std::vector<int32_t> keys(static_cast<size_t>(n));
    for (int32_t& k : keys) k = static_cast<int32_t>(random() % 13);
    std::vector<int32_t> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = i;
    std::vector<int> reports;
    QuickSortIndex(
        entries,
        [&](int32_t a, int32_t b) {
          return keys[static_cast<size_t>(a)] - keys[static_cast<size_t>(b)];
        },
        [&](int percent) { reports.push_back(percent); });
    std::vector<int32_t> seen = entries;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    for (int i = 1; i < n; ++i) {
      ASSERT_LE(keys[static_cast<size_t>(entries[static_cast<size_t>(i - 1)])],
                keys[static_cast<size_t>(entries[static_cast<size_t>(i)])]);
    }
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    if (n >= 2) {
      EXPECT_EQ(reports.back(), 100);
    }
  }
}

}  // namespace
}  // namespace hintarium::edb
