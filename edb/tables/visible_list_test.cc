/*
 * Unit tests of TVisibleList. They check the position map's contents and its staleness after
 * assigning, inserting, erasing, deleting with the last record moved, and clearing.
 */
#include "edb/tables/visible_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace hintarium::edb {
namespace {

TEST(VisibleList, PositionMapNamesEachShownRecordAndMinusOneForTheRest) {
  TVisibleList list;
  list.Assign({4, 0, 2});
  EXPECT_TRUE(list.PositionsStale());
  // List {4,0,2}: record 4 is at position 0, record 0 at 1 and record 2 at 2. Records 1, 3 and 5
  // are not shown, so they get -1.
  EXPECT_EQ(list.PositionMap(6), (std::vector<int32_t>{1, -1, 2, -1, 0, -1}));
  EXPECT_FALSE(list.PositionsStale());
}

TEST(VisibleList, NumbersBeyondTheRecordCountStayOutOfTheMap) {
  TVisibleList list;
  list.Assign({1, 7});
  // Record 7 lies beyond the count of 3 and gets no slot, while record 1 keeps its position 0.
  EXPECT_EQ(list.PositionMap(3), (std::vector<int32_t>{-1, 0, -1}));
}

TEST(VisibleList, InsertAndEraseMoveTheOthersAndRebuildTheMap) {
  TVisibleList list;
  list.Assign({0, 1, 2});
  list.PositionMap(4);
  // Inserting 3 at position 1 gives {0,3,1,2}, which moves records 1 and 2 one place on.
  list.Insert(1, 3);
  EXPECT_TRUE(list.PositionsStale());
  EXPECT_EQ(list.PositionMap(4), (std::vector<int32_t>{0, 2, 3, 1}));
  list.Erase(0);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], 3);
  // After erasing position 0 the list is {3,1,2}.
  EXPECT_EQ(list.PositionMap(4), (std::vector<int32_t>{-1, 1, 2, 0}));
}

TEST(VisibleList, DeletedRenamesTheMovedLastRecord) {
  TVisibleList list;
  list.Assign({3, 1, 0});
  // Record 1 is deleted; the table's last record, 3, takes number 1.
  list.Deleted(1, 3, 1);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(list.PositionMap(3), (std::vector<int32_t>{1, 0, -1}));
}

TEST(VisibleList, ClearRecordsKeepsTheMapUntilTheNextChangeAndClearDropsBoth) {
  TVisibleList list;
  list.Assign({0, 1});
  list.PositionMap(2);
  list.ClearRecords();
  EXPECT_TRUE(list.empty());
  // ClearRecords skips Changed, so the map built for {0,1} stays fresh and is returned unchanged.
  EXPECT_FALSE(list.PositionsStale());
  EXPECT_EQ(list.PositionMap(2), (std::vector<int32_t>{0, 1}));
  list.Clear();
  EXPECT_TRUE(list.empty());
  // Clear empties the map without marking it stale, so PositionMap returns the empty vector
  // without a rebuild.
  EXPECT_TRUE(list.PositionMap(2).empty());
}

}  // namespace
}  // namespace hintarium::edb
