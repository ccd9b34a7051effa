/*
 * Tests the plain-move and partial-compare rules, then walks a TFindCursor over a fixed index
 * order with one hidden record. It counts how often the record list is collected.
 */
#include "edb/tables/filter_find.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace hintarium::edb {
namespace {

TEST(FilterFindTest, PlainMovesAndThePartialRule) {
  EXPECT_TRUE(FindUsesPlainMoves("", false, true));
  EXPECT_TRUE(FindUsesPlainMoves("  ", false, false));
  EXPECT_TRUE(FindUsesPlainMoves("a = 1", true, false));
  EXPECT_FALSE(FindUsesPlainMoves("a = 1", true, true));
  EXPECT_FALSE(FindUsesPlainMoves("a = 1", false, false));

  EXPECT_TRUE(FindComparesPartially("Titel = 'Ab*'", false));
  EXPECT_FALSE(FindComparesPartially("Titel = 'Ab*'", true));
  EXPECT_FALSE(FindComparesPartially("Titel = 'Ab'", false));
  // A one-character text has no last-but-one character.
  EXPECT_FALSE(FindComparesPartially("*", false));
}

TEST(FilterFindTest, StepsThroughMatchesInIndexOrderSkippingHiddenRecords) {
  // Index order 4 2 0 3 1; records 0, 1, 2, 4 match; record 0 is not visible.
  const std::vector<int32_t> index = {4, 2, 0, 3, 1};
  const std::vector<bool> matches = {true, true, true, false, true};
  // Record 3 does not match, and the rest keep index order 4, 2, 0, 1.
  EXPECT_EQ(CollectInIndexOrder(index, matches), (std::vector<int32_t>{4, 2, 0, 1}));
  int collects = 0;
  auto collect = [&] {
    ++collects;
    return CollectInIndexOrder(index, matches);
  };
  const std::set<int32_t> hidden = {0};
  auto visible = [&](int32_t record) { return hidden.count(record) == 0; };

  TFindCursor cursor;
  EXPECT_EQ(cursor.Next(collect, visible), 4);  // no find first yet: from the beginning
  EXPECT_EQ(cursor.Next(collect, visible), 2);
  EXPECT_EQ(cursor.Next(collect, visible), 1);  // 0 is skipped
  EXPECT_EQ(cursor.Next(collect, visible), -1);
  // Running past the end left the position at record 1, so Prior steps back to 2, skipping hidden
  // 0.
  EXPECT_EQ(cursor.Prior(collect, visible), 2);  // from the last one found (1)
  // Next and Prior reused the first collection.
  EXPECT_EQ(collects, 1);
  EXPECT_EQ(cursor.Last(collect, visible), 1);
  EXPECT_EQ(cursor.First(collect, visible), 4);
  // After First at position 0, there is nothing before it.
  EXPECT_EQ(cursor.Prior(collect, visible), -1);
  // Three collections: the first Next, then Last, then First.
  EXPECT_EQ(collects, 3);

  TFindCursor empty;
  auto none = [] { return std::vector<int32_t>{}; };
  // With nothing collected, both directions find nothing.
  EXPECT_EQ(empty.First(none, visible), -1);
  EXPECT_EQ(empty.Prior(none, visible), -1);
}

}  // namespace
}  // namespace hintarium::edb
