/*
 * Tests TIndex in both formats (the bool parameter selects the large format) and the index set
 * that opens every index of a table. The Table helper feeds inserts and removals to the indexes
 * and keeps the records from which the expected key order is computed. Tests pin down the exact
 * bytes of fresh and split files, follow random inserts and deletes against that expected order,
 * and check page freeing, cursor tracking, header records, reset, compaction and large-format
 * directory blocks. CheckIndexFiles returns a list of problems found in the files on disk, so an
 * empty list means the files agree with the records.
 */
#include "mti/index_file.h"

#include <random>

#include "mti/index_set.h"
#include "mti/index_test_support.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {
namespace {

using namespace index_test;

// Zero-filled string of `size` bytes with each value written as a 4-byte integer at offsets 0, 4,
// 8, ...; for example, Bytes({2, -1}, 8) is the expected small directory of an empty index.
std::string Bytes(std::initializer_list<int32_t> values, size_t size) {
  std::string out(size, '\0');
  size_t at = 0;
  for (int32_t v : values) {
    PutI32At(out, at, v);
    at += 4;
  }
  return out;
}

class IndexFileTest : public ::testing::TestWithParam<bool> {
 protected:
  bool large() const { return GetParam(); }
  TableDefinition def_ = MakeDefinition(GetParam());
  Table table_{def_};
  ScratchFolder dir_;
  IndexFileNames Files(int n) const { return IndexFileNamesFor(dir_ / "t", n); }
  // Page sizes and entries per page of the two formats; a small page of 32 bytes is a 4-byte count
  // followed by 7 four-byte record slots.
  int Page() const { return large() ? 4096 : 32; }
  int Capacity() const { return large() ? 250 : 7; }

  // Create replaces any files left by an earlier call, so each test starts from an empty index.
  void OpenNew(TIndex& index, int n) {
    TIndex::Create(Files(n), FormatOf(def_));
    index.Open(def_, n, Files(n), true);
  }
  // Reads the files on disk, so tests call it after Close or on an index opened read-only.
  std::vector<std::string> Check(int n) {
    return CheckIndexFiles(def_, n, Files(n), table_.Source(n));
  }
};

INSTANTIATE_TEST_SUITE_P(Formats, IndexFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Large" : "Small"; });

TEST(IndexFileNames, LetterPerIndex) {
  EXPECT_EQ(IndexFileNamesFor("dir/News", 0).pages, "dir/News.ma1");
  EXPECT_EQ(IndexFileNamesFor("dir/News", 0).directory, "dir/News.ma2");
  EXPECT_EQ(IndexFileNamesFor("News", 25).pages, "News.mz1");
}

TEST_P(IndexFileTest, EmptyIndexLayout) {
  TIndex::Create(Files(0), FormatOf(def_));
  std::string pages = ReadFile(Files(0).pages);
  ASSERT_EQ(pages.size(), size_t(3 * Page()));
  // Page 0 holds the free-page count (0) and the head of the free chain (-1, none); page 1 is the
  // all-zero table header record.
  std::string expected = Bytes({0, -1}, size_t(Page())) + std::string(size_t(Page()), '\0');
  std::string page2 = Bytes({0, -1}, size_t(Page()));
  // An empty data page has count 0 and -1 in every slot from 1 to Capacity(), with slot i at byte
  // 4 * i.
  for (int i = 2; i <= Capacity(); ++i) PutI32At(page2, size_t(4 * i), -1);
  EXPECT_EQ(pages, expected + page2);
  std::string directory = ReadFile(Files(0).directory);
  if (large()) {
    // Large directory: a header block whose first word is the number of data pages, then blocks of
    // entries (page number, first record, key prefix); the empty page's first record is -1.
    EXPECT_EQ(directory, Bytes({1}, 4096) + Bytes({2, -1}, 4096));
  } else {
    EXPECT_EQ(directory, Bytes({2, -1}, 8));
  }
  TIndex index(FormatOf(def_));
  index.Open(def_, 0, Files(0), false);
  EXPECT_EQ(index.Total(), 0);
  EXPECT_EQ(index.First(), -1);
  EXPECT_EQ(index.Last(), -1);
  EXPECT_TRUE(Check(0).empty());
}

TEST_P(IndexFileTest, SplitAtCapacityPlusOne) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  int cap = Capacity();
  for (int i = 0; i <= cap; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i * 10, "t", 0)));
  index.Close();

  // Worked case: small capacity 7 gives keep 4, so 4 entries stay on page 2 and 4 move up; large
  // capacity 250 gives 125 kept and 126 moved.
  int keep = (cap + 1) / 2;
  std::string pages = ReadFile(Files(0).pages);
  // Four pages appended (3..6), page 3 taken for the upper half; 4, 5, 6 free.
  ASSERT_EQ(pages.size(), size_t(7 * Page()));
  // Three free pages, with page 4 at the head of the chain.
  EXPECT_EQ(I32At(pages, 0), 3);
  EXPECT_EQ(I32At(pages, 4), 4);
  size_t p2 = size_t(2 * Page()), p3 = size_t(3 * Page());
  EXPECT_EQ(I32At(pages, p2), keep);
  EXPECT_EQ(I32At(pages, p3), cap + 1 - keep);
  for (int i = 1; i <= keep; ++i) EXPECT_EQ(I32At(pages, p2 + 4 * size_t(i)), i - 1);
  for (int i = 1; i <= cap + 1 - keep; ++i)
    EXPECT_EQ(I32At(pages, p3 + 4 * size_t(i)), keep + i - 1);
  // The slot just past the kept entries is cleared back to -1.
  EXPECT_EQ(I32At(pages, p2 + 4 * size_t(keep + 1)), -1);  // slots past the count
  for (int p = 4; p <= 6; ++p) {
    EXPECT_EQ(I32At(pages, size_t(p * Page())), 0);
    // A free page has count 0 and links to the next free page; the last one links to -1.
    EXPECT_EQ(I32At(pages, size_t(p * Page()) + 4), p < 6 ? p + 1 : -1);
  }
  std::string directory = ReadFile(Files(0).directory);
  if (large()) {
    // Large entries take 20 bytes: page and first record (8 bytes) followed by a 12-byte key
    // prefix.
    EXPECT_EQ(I32At(directory, 0), 2);
    EXPECT_EQ(directory.substr(4096, 8), Bytes({2, 0}, 8));
    EXPECT_EQ(directory.substr(4096 + 20, 8), Bytes({3, keep}, 8));
    // Key prefix of record `keep` (Id = keep * 10, top bit inverted).
    EXPECT_EQ(I32At(directory, 4096 + 28), int32_t(uint32_t(keep * 10) ^ 0x80000000u));
    // Page 3 keeps, at byte 1024, the same 12 prefix bytes that the directory holds for its first
    // entry.
    EXPECT_EQ(pages.substr(p3 + 1024, 12), directory.substr(4096 + 28, 12));
  } else {
    // Small directory: pairs of page number and first record number, here pages 2 and 3 starting
    // at records 0 and `keep`.
    EXPECT_EQ(directory, Bytes({2, 0, 3, keep}, 16));
  }
  EXPECT_TRUE(Check(0).empty()) << ::testing::PrintToString(Check(0));
}

TEST_P(IndexFileTest, RandomInsertDeleteMatchesReference) {
  // Fixed seeds keep each format's run repeatable.
  std::mt19937 rng(large() ? 7 : 11);
  TIndex by_title(FormatOf(def_)), by_score(FormatOf(def_));
  OpenNew(by_title, 1);
  OpenNew(by_score, 2);
  const char* words[] = {"alpha", "Beta", "gamma", "DELTA", "echo", "Echo", "zulu", "", "ab"};
  int32_t next = 0;
  int steps = large() ? 1400 : 500;
  for (int step = 0; step < steps; ++step) {
    bool remove = !table_.records.empty() && rng() % 3 == 0;
    if (remove) {
      auto it = table_.records.begin();
      std::advance(it, rng() % table_.records.size());
      int32_t r = it->first;
      // Both indexes drop the record before it leaves table_.records, the same order used in every
      // test.
      table_.Remove(by_title, r);
      table_.Remove(by_score, r);
      table_.records.erase(r);
    } else {
      // Titles repeat and differ only by case, and about one record in ten gets an empty title, so
      // equal index 1 keys depend on the tie-break on index 0.
      std::string title = std::string(words[rng() % 9]) + std::to_string(rng() % 50);
      auto image = MakeRecord(next, rng() % 10 == 0 ? "" : title, double(int(rng() % 40)) - 20);
      ASSERT_TRUE(table_.Insert(by_title, next, image));
      ASSERT_TRUE(table_.Insert(by_score, next, image));
      ++next;
    }
    if (step % 97 == 0) {
      EXPECT_EQ(WalkForward(by_title), table_.Expected(1));
      EXPECT_EQ(by_title.Total(), int32_t(table_.records.size()));
    }
  }
  EXPECT_EQ(WalkForward(by_title), table_.Expected(1));
  EXPECT_EQ(WalkBackward(by_score), table_.Expected(2));
  // Ordinal positions and moves by position agree with the walk.
  std::vector<int32_t> order = table_.Expected(1);
  // MoveToPosition is 1-based: position i + 1 must land on order[i] and report it back through
  // Position.
  for (size_t i = 0; i < order.size(); i += 13) {
    EXPECT_EQ(by_title.MoveToPosition(int32_t(i + 1)), order[i]);
    EXPECT_EQ(by_title.Position(), int32_t(i + 1));
  }
  by_title.Close();
  by_score.Close();
  EXPECT_TRUE(Check(1).empty()) << ::testing::PrintToString(Check(1));
  EXPECT_TRUE(Check(2).empty()) << ::testing::PrintToString(Check(2));

  // Reopened, the same order is read back from the files.
  TIndex again(FormatOf(def_));
  again.Open(def_, 1, Files(1), false);
  EXPECT_EQ(WalkForward(again), table_.Expected(1));
}

TEST_P(IndexFileTest, DeletingOnlyEntryOfPageFreesIt) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  for (int i = 0; i <= Capacity(); ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  // Pages: 2 holds the lower half, 3 the upper half. Empty page 2 entirely.
  int keep = (Capacity() + 1) / 2;
  for (int i = 0; i < keep; ++i) {
    table_.Remove(index, i);
    table_.records.erase(i);
  }
  std::string pages = ReadFile(Files(0).pages);
  EXPECT_EQ(I32At(pages, 4), 2);                       // page 0 names page 2 first
  // The emptied page 2 is pushed onto the head of the chain, giving 4 free pages.
  EXPECT_EQ(I32At(pages, 0), 4);                       // 2, 4, 5, 6 free
  EXPECT_EQ(I32At(pages, size_t(2 * Page())), 0);      // a free page
  EXPECT_EQ(I32At(pages, size_t(2 * Page()) + 4), 4);  // linked to the old first free page
  EXPECT_EQ(WalkForward(index), table_.Expected(0));
  // The directory lost the entry of page 2; page 3 is now the first and only data page.
  std::string directory = ReadFile(Files(0).directory);
  if (large()) {
    EXPECT_EQ(directory.size(), 2u * 4096);
    EXPECT_EQ(I32At(directory, 0), 1);
    EXPECT_EQ(directory.substr(4096, 8), Bytes({3, keep}, 8));
    EXPECT_EQ(directory.substr(4096 + 20, 20), std::string(20, '\0'));
  } else {
    EXPECT_EQ(directory, Bytes({3, keep}, 8));
  }
  index.Close();
  EXPECT_TRUE(Check(0).empty()) << ::testing::PrintToString(Check(0));
  // Close rewrote the chain ascending.
  pages = ReadFile(Files(0).pages);
  EXPECT_EQ(I32At(pages, 4), 2);
  EXPECT_EQ(I32At(pages, size_t(2 * Page()) + 4), 4);
}

TEST_P(IndexFileTest, SearchAboveEveryEntryAndCursorTracking) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  // Record i gets id 2 * i, so ids run 0, 2, ..., 78 in record order.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i * 2, "t", 0)));
  auto key = MakeRecord(1000, "", 0);
  // Id 1000 lies above every entry, so there is no record and no cursor to seek to.
  IndexSearchResult r = index.Search(key.data(), table_.Against(0, key.data()));
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.record, -1);
  EXPECT_EQ(index.SeekSearchPosition(), -1);

  auto mid = MakeRecord(41, "", 0);  // between ids 40 and 42 (records 20 and 21)
  r = index.Search(mid.data(), table_.Against(0, mid.data()));
  EXPECT_FALSE(r.found);
  // First moves only the cursor; the search position stays at record 21, the lower bound for id
  // 41.
  EXPECT_EQ(index.First(), 0);
  EXPECT_EQ(index.PeekSearchPosition(), 21);
  EXPECT_EQ(index.Current(), 0);
  EXPECT_EQ(index.SeekSearchPosition(), 21);
  EXPECT_EQ(index.Current(), 21);

  // The cursor and the saved cursor stay on their records while entries come and go before them.
  EXPECT_EQ(index.MoveToPosition(30), 29);
  index.SaveCursor();
  // These records get ids -1 down to -20, so all 20 sort before record 29 and move it from
  // position 30 to 50.
  for (int i = 100; i < 120; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(99 - i, "t", 0)));
  EXPECT_EQ(index.Current(), 29);
  EXPECT_EQ(index.Position(), 50);
  table_.Remove(index, 5);
  table_.records.erase(5);
  EXPECT_EQ(index.Current(), 29);
  EXPECT_EQ(index.RestoreCursor(), 29);
  // Deleting the record under the cursor leaves it on the one that followed.
  table_.Remove(index, 29);
  table_.records.erase(29);
  EXPECT_EQ(index.Current(), 30);
  EXPECT_EQ(WalkForward(index), table_.Expected(0));
}

TEST_P(IndexFileTest, ReplaceAndTableHeaderRecord) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  auto image = table_.records.at(0);
  // The found search sets the search position that Replace then overwrites with 77.
  ASSERT_TRUE(index.Search(image.data(), table_.Against(0, image.data())).found);
  table_.records[77] = image;
  table_.records.erase(0);
  index.Replace(77);
  EXPECT_EQ(index.First(), 77);
  index.WriteTableHeader({3, 9, 42, 7, 0x5A5A});
  index.Close();
  std::string pages = ReadFile(Files(0).pages);
  // The five header values are written to the first 20 bytes of page 1; the third reads back as
  // next_auto_inc and the fifth as reserved.
  EXPECT_EQ(pages.substr(size_t(Page()), 20), Bytes({3, 9, 42, 7, 0x5A5A}, 20));
  EXPECT_TRUE(Check(0).empty()) << ::testing::PrintToString(Check(0));
  index.Open(def_, 0, Files(0), false);
  TableHeaderRecord h = index.ReadTableHeader();
  EXPECT_EQ(h.next_auto_inc, 42);
  EXPECT_EQ(h.reserved, 0x5A5A);
}

TEST_P(IndexFileTest, ResetKeepsTableHeader) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  index.WriteTableHeader({0, -1, 5, 1, 0});
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  index.Reset();
  table_.records.clear();
  EXPECT_EQ(index.Total(), 0);
  EXPECT_EQ(index.First(), -1);
  EXPECT_EQ(index.ReadTableHeader().next_auto_inc, 5);
  ASSERT_TRUE(table_.Insert(index, 3, MakeRecord(3, "t", 0)));
  EXPECT_EQ(WalkForward(index), std::vector<int32_t>{3});
  index.Close();
  // After Reset and a single insert, the page file is back to pages 0, 1 and 2.
  EXPECT_EQ(ReadFile(Files(0).pages).size(), size_t(3 * Page()));
  EXPECT_TRUE(Check(0).empty());
}

TEST_P(IndexFileTest, CompactionOnWritableOpenOnly) {
  TIndex index(FormatOf(def_));
  OpenNew(index, 0);
  // Small: 56 records, 42 removed; large: 2000 records, 1500 removed.
  int n = Capacity() * 8;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  // Remove the low records so that the low pages become free.
  for (int i = 0; i < n * 3 / 4; ++i) {
    table_.Remove(index, i);
    table_.records.erase(i);
  }
  index.Close();
  std::string before = ReadFile(Files(0).pages);
  int32_t free_before = I32At(before, 0);
  ASSERT_GE(free_before, 6);

  index.Open(def_, 0, Files(0), false);
  index.Close();
  EXPECT_EQ(ReadFile(Files(0).pages), before);  // read-only: untouched

  index.Open(def_, 0, Files(0), true);
  // Compaction leaves 4 free pages in the chain.
  EXPECT_EQ(index.FreePages().size(), 4u);
  EXPECT_EQ(WalkForward(index), table_.Expected(0));
  index.Close();
  std::string after = ReadFile(Files(0).pages);
  EXPECT_EQ(I32At(after, 0), 4);
  // Expected file: pages 0 and 1, the same data pages, and the 4 free pages, so data_pages + 6
  // pages in all.
  int32_t data_pages = int32_t(before.size() / size_t(Page())) - 2 - free_before;
  EXPECT_EQ(after.size(), size_t((data_pages + 6) * Page()));
  EXPECT_TRUE(Check(0).empty()) << ::testing::PrintToString(Check(0));
}

TEST(IndexFileLarge, DirectoryGrowsAndShrinksByBlocks) {
  TableDefinition def = MakeDefinition(true);
  Table table(def);
  ScratchFolder dir;
  IndexFileNames files = IndexFileNamesFor(dir / "t", 0);
  TIndex::Create(files, IndexFormat::kLarge);
  TIndex index(IndexFormat::kLarge);
  index.Open(def, 0, files, true);
  // Ascending inserts split the last page each time, leaving 125 entries per full page.
  int32_t id = 0;
  auto directory_count = [&] { return I32At(ReadFile(files.directory), 0); };
  // A directory block holds 200 entries, so the 201st data page needs a third block (header plus
  // two entry blocks).
  while (directory_count() < 201) {
    ASSERT_TRUE(table.Insert(index, id, MakeRecord(id, "x", 0)));
    ++id;
  }
  EXPECT_EQ(ReadFile(files.directory).size(), 3u * 4096);
  EXPECT_EQ(WalkForward(index), table.Expected(0));
  // Empty the last page again: the third block goes.
  while (directory_count() > 200) {
    int32_t last = index.Last();
    table.Remove(index, last);
    table.records.erase(last);
  }
  EXPECT_EQ(ReadFile(files.directory).size(), 2u * 4096);
  // A search that lands on a block start uses the block's first entry.
  for (int32_t probe : {0, 200 * 125, 199 * 125 + 3, id / 2}) {
    if (!table.records.count(probe)) continue;
    auto image = table.records.at(probe);
    IndexSearchResult r = index.Search(image.data(), table.Against(0, image.data()));
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.record, probe);
  }
  index.Close();
  EXPECT_TRUE(CheckIndexFiles(def, 0, files, table.Source(0)).empty());
}

TEST(IndexFileSmall, DuplicatePrimaryKeyIsFound) {
  TableDefinition def = MakeDefinition(false);
  Table table(def);
  ScratchFolder dir;
  IndexFileNames files = IndexFileNamesFor(dir / "t", 0);
  TIndex::Create(files, IndexFormat::kSmall);
  TIndex index(IndexFormat::kSmall);
  index.Open(def, 0, files, true);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(table.Insert(index, i, MakeRecord(i, "t", 0)));
  // Same id (index 0's key) as record 7 with other fields, so the search on index 0 reports record
  // 7 as equal.
  auto twin = MakeRecord(7, "other", 1);
  table.records[99] = twin;
  IndexSearchResult r = index.Search(twin.data(), table.Against(0, twin.data()));
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.record, 7);
}

TEST(IndexSet, OpensAllIndexesAndCreatesEmptyOnes) {
  TableDefinition def = MakeDefinition(true);
  ScratchFolder dir;
  // The definition has three indexes, so the valid numbers for SetCurrent are 0 to 2.
  CreateEmptyIndexes(def, dir / "t", {0, -1, 0, 0, 0});
  TMiniTableIndex set;
  set.Open(def, dir / "t", true);
  EXPECT_EQ(set.Count(), 3);
  EXPECT_EQ(set.CurrentNumber(), 0);
  set.SetCurrent(2);
  EXPECT_EQ(&set.Current(), &set.Index(2));
  EXPECT_THROW(set.SetCurrent(3), EMiniTbDBError);
  EXPECT_EQ(set.Index(0).ReadTableHeader().first_free, -1);
  set.Close();
  // A missing index file fails the whole open and leaves nothing open.
  std::filesystem::remove(IndexFileNamesFor(dir / "t", 2).directory);
  EXPECT_THROW(set.Open(def, dir / "t", false), EMiniTbDBError);
  EXPECT_FALSE(set.IsOpen());
}

}  // namespace
}  // namespace hintarium::mti
