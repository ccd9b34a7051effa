/*
 * Checks the cache against a loader that stores each record's own number as its image, so a read
 * shows which record landed where and the loader's call count shows when pages load. The tests
 * cover the geometry rules, loading once per page, and eviction around locks. They also cover
 * least-recently-used eviction under a controlled tick source, and appends and move-the-last
 * deletes across page boundaries.
 */
#include "edb/tables/records_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edb/tables/system_info.h"

namespace hintarium::edb {
namespace {

// Records of 4 bytes holding their own number; counts the loads.
struct NumberedLoader {
  // Never reports faults; each call counts as one page load.
  void operator()(int32_t first, int32_t count, uint8_t* target,
                  std::vector<TRecordsPage::Fault>&) {
    ++loads;
    for (int32_t i = 0; i < count; ++i) {
      int32_t value = first + i;
      std::memcpy(target + 4 * i, &value, 4);
    }
  }
  int loads = 0;
};

int32_t Value(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Returns the exception text, or an empty string when nothing throws.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(RecordsArray, GeometryFollowsSizeSettingAndMemory) {
  struct Case {
    int32_t records;
    int32_t cache_size;
    bool enabled;
    uint64_t memory;
    int32_t pages;
    int32_t page_size;
  };
  // Leaves enough memory that the 32 MiB budget, not a third of memory, is the limit.
  const uint64_t plenty = uint64_t{1} << 32;
  // Pages of 334 records of 100 bytes: 1004 of them fill the budget.
  for (const Case& c :
       {Case{16700, 1000, true, plenty, 1004, 334}, Case{1000000, 1000, true, plenty, 1004, 334},
        Case{0, 1000, true, plenty, 1004, 334}, Case{10, 1000, false, plenty, 25, 1},
        Case{50000, -1, true, plenty, 335, 1000}, Case{100000, 1000, true, 3 * 60 * 33400, 60, 334},
        Case{100, 1000, true, 3 * 100 * 99, 25, 1}, Case{100, 1000, true, 3 * 100 * 100, 50, 334},
        Case{16701, 1000, true, 3 * 50 * 33400, 25, 1}}) {
    // With -1, pages hold 1000 records and 32 MiB / 100000 = 335 slots. 3*60*33400 bytes buys
    // exactly 60 pages, which is above 50. 3*100*100 buys none, but its third (10000 bytes) holds
    // all 100 records, so 50 pages; 3*100*99 does not. 3*50*33400 buys exactly 50, not above 50,
    // and 16701 records exceed 50*334.
    TRecordCacheGeometry g = RecordCacheGeometry(c.records, 100, c.cache_size, c.enabled, c.memory);
    EXPECT_EQ(g.PageCount, c.pages) << c.records << " " << c.memory;
    EXPECT_EQ(g.PageSize, c.page_size) << c.records << " " << c.memory;
  }
}

TEST(RecordsArray, PagesLoadOnceAndEvictOnlyUnlockedPages) {
  NumberedLoader loader;
  // Three slots of ten 4-byte records each.
  TaaRecordsArray cache(4, 3, 10, std::ref(loader));
  EXPECT_EQ(Value(cache.GetRecordPtr(25, 100)), 25);
  EXPECT_EQ(Value(cache.GetRecordPtr(21, 100)), 21);
  EXPECT_EQ(loader.loads, 1);
  EXPECT_FALSE(cache.ResizeWanted());
  cache.GetRecordPtr(5, 100);
  cache.GetRecordPtr(45, 100);
  // Pages 0, 2 and 4 fill all three slots, and with each one locked no slot can be evicted.
  cache.LockRecordPage(5);
  cache.LockRecordPage(45);
  cache.LockRecordPage(25);
  EXPECT_EQ(Message([&] { cache.GetRecordPtr(75, 100); }),
            "TaaRecordsArray.GetPageToUse - There are no free pages.");
  cache.UnlockRecordPage(45);
  EXPECT_EQ(Value(cache.GetRecordPtr(75, 100)), 75);  // took the page of 40..49
  // Evicting a loaded page asks for a resize.
  EXPECT_TRUE(cache.ResizeWanted());
  EXPECT_EQ(Message([&] { cache.LockRecordPage(45); }),
            "TaaRecordsArray.LockRecordPage - Page is already unloaded.");
  // Record 100 of 100 lies outside the table.
  EXPECT_EQ(Message([&] { cache.GetRecordPtr(100, 100); }),
            "TRecordsPage.GetRecordPtr - Cannot find record");
}

TEST(RecordsArray, TheLeastRecentlyUsedPageGoesWhenItIsOlderThan100Ms) {
  uint32_t now = 1000;
  // Access times come from `now` through this tick source.
  SetTickCountSourceForTesting([&] { return now; });
  NumberedLoader loader;
  TaaRecordsArray cache(4, 3, 10, std::ref(loader));
  cache.GetRecordPtr(0, 100);  // A at 1000
  now = 2000;
  cache.GetRecordPtr(10, 100);  // B at 2000
  now = 3000;
  cache.GetRecordPtr(20, 100);  // C at 3000
  now = 3050;
  cache.GetRecordPtr(1, 100);  // A again
  now = 3100;
  // At 3100 every page is more than 100 ticks old, and B's 2000 is the earliest, so B's slot takes
  // page 3.
  cache.GetRecordPtr(30, 100);  // evicts B
  EXPECT_EQ(loader.loads, 4);
  cache.GetRecordPtr(2, 100);
  cache.GetRecordPtr(22, 100);
  EXPECT_EQ(loader.loads, 4);
  // Within 100 ms nothing is old enough: the first unlocked page is taken.
  now = 3150;
  // All three pages were touched at 3100, so none is earlier than the first candidate and slot 0
  // (page 0) is evicted.
  cache.GetRecordPtr(40, 100);
  EXPECT_EQ(loader.loads, 5);
  cache.GetRecordPtr(23, 100);
  cache.GetRecordPtr(33, 100);
  EXPECT_EQ(loader.loads, 5);
  // Page 0 was evicted at 3150, so it loads again.
  cache.GetRecordPtr(3, 100);
  EXPECT_EQ(loader.loads, 6);
  SetTickCountSourceForTesting(nullptr);
}

TEST(RecordsArray, AppendsFillTheLastPageAndDeletesMoveTheLast) {
  NumberedLoader loader;
  // Four slots of three-record pages.
  TaaRecordsArray cache(4, 4, 3, std::ref(loader));
  // Table of 4 records; appends 4..6 go into page 1 (loaded) and page 2 (new).
  for (int32_t record = 4; record < 7; ++record) {
    int32_t image = 100 + record;
    // Record 4 loads page 1 with only record 3 and is appended behind it; record 6 starts page 2
    // with no records read.
    cache.AppendRecord(reinterpret_cast<uint8_t*>(&image), record);
  }
  // Record 3 was read by the loader during the first append.
  EXPECT_EQ(Value(cache.GetRecordPtr(3, 7)), 3);
  EXPECT_EQ(Value(cache.GetRecordPtr(5, 7)), 105);
  EXPECT_EQ(Value(cache.GetRecordPtr(6, 7)), 106);
  // Deleting record 1 of 7: the last (106) moves into slot 1 and page 2 empties.
  cache.DeleteRecord(1, 6);
  EXPECT_EQ(Value(cache.GetRecordPtr(1, 6)), 106);
  // Page 2 left the map when it emptied, so locking a record on it fails.
  EXPECT_EQ(Message([&] { cache.LockRecordPage(6); }),
            "TaaRecordsArray.LockRecordPage - Page is already unloaded.");
  // The next append goes behind record 5 on page 1.
  int32_t image = 200;
  cache.AppendRecord(reinterpret_cast<uint8_t*>(&image), 6);
  EXPECT_EQ(Value(cache.GetRecordPtr(6, 7)), 200);
  // Record 5 is untouched, because the delete only overwrote record 1.
  EXPECT_EQ(Value(cache.GetRecordPtr(5, 7)), 105);
}

}  // namespace
}  // namespace hintarium::edb
