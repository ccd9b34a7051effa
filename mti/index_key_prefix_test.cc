/*
 * Tests KeyPrefixLayout on a six-index table of five fields: which segments each index gets, the
 * exact bytes Build writes, and that Compare agrees in sign with the full comparison CompareKeys
 * whenever it returns non-zero. Image turns a Values set into a record image, where an absent
 * value leaves the field's status byte 0 and its bytes zero. Hex turns a prefix into text so that
 * the expected bytes read as one string.
 */
#include "mti/index_key_prefix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <random>

#include "data/little_endian.h"
#include "mti/index_test_support.h"
#include "mti/real48.h"
#include "mti/record_compare.h"

namespace hintarium::mti {
namespace {

// Fields: 0 Id I@8, 1 Titel S(21)@12, 2 Score F@33, 3 Flag B@41, 4 Amount R@43.
TableDefinition PrefixDefinition() {
  TableDefinition def;
  // Each value lies after the five status bytes at 0 to 4. Amount ends at 43 + 6 = 49, the record
  // size.
  def.fields = {index_test::Field("Id", 'I', 4, 8), index_test::Field("Titel", 'S', 21, 12),
                index_test::Field("Score", 'F', 8, 33), index_test::Field("Flag", 'B', 2, 41),
                index_test::Field("Amount", 'R', 6, 43)};
  def.record_size = 49;
  def.V = 50;
  // Indexes 0 to 5 cover the primary key, case folding, descending order, two-field keys and a key
  // whose third field does not fit. The first test below adds indexes 6 and 7.
  def.indexes = {{"Primary", {0}, kIndexPrimary},
                 {"ByTitle", {1}, kIndexCaseInsensitive},
                 {"ByScore", {2}, kIndexDescending},
                 {"ByFlag", {3, 4}, 0},
                 {"ByAmount", {4}, 0},
                 {"Short", {2, 3}, 0}};
  return def;
}

struct Values {
  std::optional<int32_t> id;
  std::string title;  // empty = null
  std::optional<double> score;
  std::optional<uint8_t> flag;
  std::optional<double> amount;
};

std::vector<uint8_t> Image(const Values& v) {
  // The 56 bytes leave room past the 49-byte record. Bytes never set stay 0, so an all-absent
  // Values gives an image that is null in every field.
  std::vector<uint8_t> r(56, 0);
  if (v.id) r[0] = 1, StoreI32(&r[8], *v.id);
  // At most 20 characters are copied into the 21-byte Titel. Longer titles are cut, and shorter
  // ones keep zero bytes after them.
  if (!v.title.empty())
    r[1] = 1, std::memcpy(&r[12], v.title.data(), std::min<size_t>(v.title.size(), 20));
  if (v.score) r[2] = 1, StoreF64(&r[33], *v.score);
  if (v.flag) r[3] = 1, r[41] = *v.flag;
  if (v.amount) r[4] = 1, DoubleToReal48(*v.amount, &r[43]);
  return r;
}

std::string Hex(const KeyPrefix& p) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte becomes two lowercase digits, high nibble first, so a 12-byte prefix gives 24
  // characters.
  for (uint8_t b : p) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TEST(KeyPrefixLayout, SegmentsFollowKeyFieldsThenPrimary) {
  TableDefinition def = PrefixDefinition();
  struct Case {
    int index;
    std::vector<std::pair<int, int>> segments;  // field, width
  } cases[] = {
      {0, {{0, 4}}},          // Id
      {1, {{1, 12}}},         // Titel cut to the 12 bytes
      {2, {{2, 8}, {0, 4}}},  // Score, then the primary Id
      {3, {{3, 2}, {4, 6}, {0, 4}}},
      {5, {{2, 8}, {3, 2}}},  // Id (4) does not fit after 10 bytes: the layout ends
  };
  // Each expected segment starts where the one before it ends, so offsets are checked against a
  // running sum. For example, index 3 gives Flag at 0, Amount at 2 and Id at 8, filling all 12
  // bytes.
  for (const Case& c : cases) {
    KeyPrefixLayout layout(def, c.index);
    ASSERT_EQ(layout.segments().size(), c.segments.size()) << c.index;
    int offset = 0;
    for (size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(layout.segments()[i].field, c.segments[i].first) << c.index;
      EXPECT_EQ(layout.segments()[i].width, c.segments[i].second) << c.index;
      EXPECT_EQ(layout.segments()[i].prefix_offset, offset) << c.index;
      offset += c.segments[i].second;
    }
  }
  // A string that starts at byte 9 is cut to three bytes; at most three segments.
  def.indexes.push_back({"Mixed", {3, 3, 3, 1}, 0});
  // Index 6 lists four key fields, but only the segment count is checked, and it stops at three.
  EXPECT_EQ(KeyPrefixLayout(def, 6).segments().size(), 3u);
  def.indexes.push_back({"Cut", {2, 1}, 0});
  ASSERT_EQ(KeyPrefixLayout(def, 7).segments().size(), 2u);
  // Score takes bytes 0 to 7, so the string Titel gets the 4 bytes left. A fixed-size field, like
  // the 4-byte Id in index 5, ends the layout instead.
  EXPECT_EQ(KeyPrefixLayout(def, 7).segments()[1].width, 4);
  // A field outside the record ends the layout instead of reading past it.
  def.fields[0].offset = 47;
  // Id at 47 with size 4 would end at 51, past the 49-byte record, so index 0 gets no segment at
  // all.
  EXPECT_TRUE(KeyPrefixLayout(def, 0).segments().empty());
}

TEST(KeyPrefixLayout, BuildBytes) {
  TableDefinition def = PrefixDefinition();
  struct Case {
    int index;
    Values values;
    const char* hex;
  } cases[] = {
      {0, {0, "", {}, {}, {}}, "000000800000000000000000"},
      {0, {-1, "", {}, {}, {}}, "ffffff7f0000000000000000"},
      {0, {5, "", {}, {}, {}}, "050000800000000000000000"},
      {0, {{}, "", {}, {}, {}}, "000000000000000000000000"},
      {1, {1, "abc", {}, {}, {}}, "616263000000000000000000"},
      {1, {1, "ABCDEFGHIJKLMNOP", {}, {}, {}}, "4142434445464748494a4b4c"},
      {2, {1, "", 0.0, {}, {}}, "000000000000008001000080"},
      {2, {1, "", -0.0, {}, {}}, "000000000000008001000080"},
      {2, {1, "", 1.0, {}, {}}, "000000000000f03f01000080"},
      {3, {2, "", {}, 1, 0.0}, "810000000000008002000080"},
      {3, {2, "", {}, 0, {}}, "800000000000000002000080"},
  };
  // The cases show that a null Id gives twelve zero bytes and that 0.0 and -0.0 give the same
  // bytes. Titles longer than 12 characters keep only their first 12, and prefix bytes no segment
  // covers stay zero.
  for (const Case& c : cases)
    EXPECT_EQ(Hex(KeyPrefixLayout(def, c.index).Build(Image(c.values).data())), c.hex) << c.hex;
}

// Wherever the prefix decides, it decides as the full comparison does; and for keys that differ
// early, it does decide.
TEST(KeyPrefixLayout, CompareAgreesWithFullComparison) {
  TableDefinition def = PrefixDefinition();
  // The values include the int32 extremes, both signed zeros, a tiny double, case variants and
  // titles that differ only beyond the 12 prefix bytes. Each optional field can also be null.
  std::vector<std::optional<int32_t>> ids = {INT_MIN, -5, -1, 0, 1, 7, INT_MAX, std::nullopt};
  std::vector<std::string> titles = {"",
                                     "a",
                                     "A",
                                     "abc",
                                     "ABD",
                                     "abcdefghijklmnop",
                                     "abcdefghijklmnoq",
                                     "ABCDEFGHIJKLMNOP",
                                     "zz",
                                     "\xe9t\xe9"};
  std::vector<std::optional<double>> scores = {std::nullopt, -2.5, -0.0, 0.0, 1e-300, 3.0};
  std::vector<std::optional<uint8_t>> flags = {std::nullopt, 0, 1};
  std::vector<std::optional<double>> amounts = {std::nullopt, 0.0, -1.5, 2.0};
  // A fixed seed makes the 160 images the same on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 160; ++i)
    images.push_back(Image({ids[rng() % ids.size()], titles[rng() % titles.size()],
                            scores[rng() % scores.size()], flags[rng() % flags.size()],
                            amounts[rng() % amounts.size()]}));
  // Range-bound keys: status 2 sorts above everything.
  std::vector<uint8_t> high(56, 0);
  // Status 2 in all five status bytes gives a key above every record.
  for (int f = 0; f < 5; ++f) high[size_t(f)] = 2;
  images.push_back(high);

  for (int index = 0; index < int(def.indexes.size()); ++index) {
    KeyPrefixLayout layout(def, index);
    int decided = 0;
    for (const auto& key : images) {
      for (const auto& record : images) {
        // Stored records never carry status 2, so the high image is compared only as a key.
        if (record == high) continue;
        int prefix = layout.Compare(key.data(), layout.Build(record.data()));
        int full = CompareKeys(def, index, key.data(), record.data(), true);
        // A zero from Compare makes no claim, so only decided pairs are checked. They must have
        // the same sign as the full comparison and must never be a pair it finds equal.
        if (prefix == 0) continue;
        ++decided;
        ASSERT_EQ(prefix < 0, full < 0) << "index " << index;
        ASSERT_NE(full, 0) << "index " << index;
      }
    }
    // The bound uses all 161 × 161 = 25921 pairs, so more than 8640 decisions are needed even
    // though pairs with the high image as the record are skipped. This keeps a Compare that always
    // returns 0 from passing.
    EXPECT_GT(decided, int(images.size() * images.size() / 3)) << "index " << index;
  }
}

TEST(KeyPrefixLayout, NegativeBelowZeroBelowPositiveByPrefixAlone) {
  TableDefinition def = PrefixDefinition();
  KeyPrefixLayout layout(def, 0);
  // prefix_of builds the stored side and key builds the probe side, both with only Id set, so
  // index 0's prefix holds just the Id.
  auto prefix_of = [&](int32_t id) { return layout.Build(Image({id, "", {}, {}, {}}).data()); };
  auto key = [&](std::optional<int32_t> id) { return Image({id, "", {}, {}, {}}); };
  // Each pair here differs in the Id's prefix bytes, so the prefix alone must order them.
  EXPECT_LT(layout.Compare(key(-3).data(), prefix_of(0)), 0);
  EXPECT_LT(layout.Compare(key(0).data(), prefix_of(4)), 0);
  EXPECT_GT(layout.Compare(key(4).data(), prefix_of(-3)), 0);
  EXPECT_LT(layout.Compare(key(std::nullopt).data(), prefix_of(-3)), 0);
  // INT_MIN's prefix looks like null: the prefix does not decide against a null key.
  EXPECT_EQ(layout.Compare(key(std::nullopt).data(), prefix_of(INT_MIN)), 0);
  // Equal Id prefixes leave the decision to the full comparison, so Compare returns 0.
  EXPECT_EQ(layout.Compare(key(INT_MIN).data(), prefix_of(INT_MIN)), 0);
}

}  // namespace
}  // namespace hintarium::mti
