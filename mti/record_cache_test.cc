/*
 * Tests the record cache alone (replacing, dropping, clearing, growth that keeps held images,
 * switching off and on, tags in shared slots) and then through the table engine, checking that
 * every read equals the data file after updates, deletes and emptying, and what a design-time
 * reader sees with and without a filter switched on.
 */
#include "mti/record_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mti/db_engine.h"
#include "mti/field_types.h"
#include "mti/mti_errors.h"
#include "mti/table_test_support.h"
#include "mti/table_writer.h"

namespace hintarium::mti {
namespace {

TEST(RecordCacheTest, HoldsOneImagePerSlotAndForgetsOnDropAndClear) {
  RecordCache cache;
  // Four-byte records with at most 64 starting slots, so records 0 to 63 each get their own slot.
  cache.Reset(4);
  const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {9, 8, 7, 6};
  uint8_t out[4] = {};
  EXPECT_FALSE(cache.Get(5, out));
  cache.Put(5, a);
  ASSERT_TRUE(cache.Get(5, out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(a, a + 4));
  cache.Put(5, b);  // a rewrite replaces the image
  ASSERT_TRUE(cache.Get(5, out));
  EXPECT_EQ(out[0], 9);
  cache.Drop(5);
  EXPECT_FALSE(cache.Get(5, out));
  cache.Put(7, a);
  cache.Clear();
  EXPECT_FALSE(cache.Get(7, out));

  // Growing for a high record number keeps the images already held.
  cache.Reset(4);
  for (int32_t r = 0; r < 64; ++r) {
    const uint8_t image[4] = {uint8_t(r), 0, 0, 1};
    cache.Put(r, image);
  }
  // Record 100000 makes the slots double from 64 to 131072, moving the 64 held images to their new
  // slots.
  cache.Put(100000, b);
  for (int32_t r = 0; r < 64; ++r) {
    ASSERT_TRUE(cache.Get(r, out)) << r;
    EXPECT_EQ(out[0], uint8_t(r));
  }
  ASSERT_TRUE(cache.Get(100000, out));
  EXPECT_EQ(out[0], 9);

  // Switched off and on again, it holds nothing from before.
  cache.Reset(0);
  // Reset(0) disables the cache, so Get finds nothing and the Put below is ignored.
  EXPECT_FALSE(cache.Get(5, out));
  cache.Put(6, a);
  // The same size as before keeps the slots' memory but clears every tag, so neither 100000 nor 6
  // is found.
  cache.Reset(4);
  EXPECT_FALSE(cache.Get(100000, out));
  EXPECT_FALSE(cache.Get(6, out));
  cache.Reserve(1000);
  cache.Put(999, a);
  EXPECT_TRUE(cache.Get(999, out));

  // Disabled before any use, the cache has no slots and Put does nothing.
  RecordCache disabled;
  disabled.Reset(0);
  disabled.Put(1, a);
  EXPECT_FALSE(disabled.Get(1, out));
}

TEST(RecordCacheTest, RecordsSharingASlotNeverAnswerForEachOther) {
  RecordCache cache;
  // Half the budget per record leaves room for two slots, so records 0 and 2 both map to slot 0.
  cache.Reset(int(RecordCache::kBudgetBytes / 2));  // two slots
  std::vector<uint8_t> a(size_t(RecordCache::kBudgetBytes / 2), 1), out(a.size());
  cache.Put(0, a.data());
  EXPECT_FALSE(cache.Get(2, out.data()));
  cache.Put(2, a.data());
  // Putting 2 replaced the image of 0, and the tag keeps 0 from reading 2's bytes.
  EXPECT_FALSE(cache.Get(0, out.data()));
  EXPECT_TRUE(cache.Get(2, out.data()));
}

// Engine reads served from the cache must always equal what the data file holds.
class EngineCacheTest : public ::testing::Test {
 protected:
  // Each test starts from a new table built from the issue schema in a scratch folder.
  void SetUp() override {
    name_ = dir_ / "news.mti";
    CreateTable(name_, table_test::IssueSchema());
  }

  // Writes into the engine's record buffer through a cast, because CurrentRecord hands out a const
  // pointer.
  void SetTitle(TmtbDBEng& eng, const std::string& title) {
    TextToFieldValue(eng.Definition().fields[0], 0, title,
                     const_cast<uint8_t*>(eng.CurrentRecord()));
  }

  int32_t Add(TmtbDBEng& eng, const std::string& title) {
    eng.InitRecord();
    SetTitle(eng, title);
    return eng.Insert();
  }

  std::string TitleOf(TmtbDBEng& eng, int32_t r) {
    std::vector<uint8_t> image(size_t(eng.RecordSize()));
    eng.ReadRecord(r, image.data());
    // Field 0 holds a NUL-terminated title at its offset.
    return std::string(
        reinterpret_cast<const char*>(image.data() + eng.Definition().fields[0].offset));
  }

  // Every live record read through the engine equals its bytes in the file.
  void ExpectReadsMatchFile(TmtbDBEng& eng) {
    std::string data = table_test::ReadBytes(TableFiles(name_).Data());
    size_t rs = size_t(eng.RecordSize());
    std::vector<uint8_t> image(rs);
    for (int32_t r = 0; r < eng.RecordCount(); ++r) {
      const char* disk = data.data() + size_t(r) * rs;
      // Records with the free mark in the file must not read back at all.
      if (uint8_t(disk[0]) == TmtbRecMgr::kFreeMark) {
        EXPECT_THROW(eng.ReadRecord(r, image.data()), EMiniTbRecMgrError) << r;
        continue;
      }
      eng.ReadRecord(r, image.data());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), rs), std::string(disk, rs))
          << r;
    }
  }

  ScratchFolder dir_;
  std::string name_;
};

TEST_F(EngineCacheTest, RewrittenDeletedAndEmptiedRecordsReadBackAsWritten) {
  TmtbDBEng eng;
  ASSERT_EQ(eng.Open(name_, TableOpenMode::kReadWrite, 0), 0) << eng.LastError();
  int32_t doom = Add(eng, "Doom");
  int32_t quake = Add(eng, "Quake");
  EXPECT_EQ(TitleOf(eng, doom), "Doom");  // now held by the cache
  ASSERT_TRUE(eng.GoToRecord(doom));
  SetTitle(eng, "Doom II");
  eng.Update();
  EXPECT_EQ(TitleOf(eng, doom), "Doom II");
  ExpectReadsMatchFile(eng);

  ASSERT_TRUE(eng.GoToRecord(quake));
  eng.Delete();
  // The deleted record's slot now holds the free mark, so reading it throws.
  EXPECT_THROW(TitleOf(eng, quake), EMiniTbRecMgrError);
  ExpectReadsMatchFile(eng);

  eng.EmptyTable();  // truncates: no image may survive
  EXPECT_THROW(TitleOf(eng, doom), EMiniTbRecMgrError);
  int32_t heretic = Add(eng, "Heretic");
  EXPECT_EQ(TitleOf(eng, heretic), "Heretic");
  // Forty inserts and fifteen deletes from the front leave a mix of live and freed records for the
  // final comparison.
  for (int i = 0; i < 40; ++i) Add(eng, "Game " + std::to_string(i));
  for (int i = 0; i < 15; ++i) {
    eng.First();
    eng.Delete();
  }
  ExpectReadsMatchFile(eng);
  eng.Close();
}

TEST_F(EngineCacheTest, DesignTimeOpenerSeesTheWritersChangesOnItsNextRead) {
  TmtbDBEng writer;
  ASSERT_EQ(writer.Open(name_, TableOpenMode::kReadWrite, 0), 0) << writer.LastError();
  int32_t r = Add(writer, "Doom");
  TmtbDBEng reader;
  // The reader must show the writer's update on its very next read, so nothing it read earlier may
  // be answered from a kept image.
  ASSERT_EQ(reader.Open(name_, TableOpenMode::kDesignTime, 0), 0) << reader.LastError();
  EXPECT_EQ(TitleOf(reader, r), "Doom");
  ASSERT_TRUE(writer.GoToRecord(r));
  SetTitle(writer, "Doom II");
  writer.Update();
  EXPECT_EQ(TitleOf(reader, r), "Doom II");
  reader.First();
  ASSERT_TRUE(reader.HasCurrent());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.CurrentRecord() +
                                                      reader.Definition().fields[0].offset)),
            "Doom II");
  reader.Close();
  writer.Close();
}

// While a filter is on, a reader keeps what it read; switching the filter again shows the
// writer's changes.
TEST_F(EngineCacheTest, AFilteringReaderSeesTheWritersChangesFromTheNextSwitch) {
  TmtbDBEng writer;
  ASSERT_EQ(writer.Open(name_, TableOpenMode::kReadWrite, 0), 0) << writer.LastError();
  int32_t r = Add(writer, "Doom");
  TmtbDBEng reader;
  ASSERT_EQ(reader.Open(name_, TableOpenMode::kDesignTime, 0), 0) << reader.LastError();
  // An accept-all filter switched on; from SetFiltering(true) the reader keeps the images it
  // reads.
  reader.SetFilterCallbacks([](const uint8_t*) { return true; }, nullptr);
  reader.SetFilterActive(true, false);
  reader.SetFiltering(true);
  EXPECT_EQ(TitleOf(reader, r), "Doom");
  ASSERT_TRUE(writer.GoToRecord(r));
  SetTitle(writer, "Doom II");
  writer.Update();
  EXPECT_EQ(TitleOf(reader, r), "Doom");  // the image read under this switch
  reader.SetFiltering(false);
  // Switching the filter off drops what the reader kept, so the writer's title shows.
  EXPECT_EQ(TitleOf(reader, r), "Doom II");
  reader.SetFiltering(true);
  // Switching on again starts from fresh reads, which already carry the update.
  EXPECT_EQ(TitleOf(reader, r), "Doom II");
  reader.Close();
  writer.Close();
}

}  // namespace
}  // namespace hintarium::mti
