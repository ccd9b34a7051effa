/*
 * Damages the page file and the directory file of an index that the fixture builds, then expects
 * TIndex to refuse to open them with the corrupted-index message, leave their bytes as they were,
 * and expects CheckIndexFiles to report a fault. The bool parameter runs every test in both the
 * small and the large format. SetUp writes and closes the index and keeps raw copies of both files
 * in pages_ and directory_. A test edits those strings, Store writes them back, and the index is
 * reopened. Tests that loop call SetUp again, so each damage starts from intact files.
 */
#include <gtest/gtest.h>

#include "mti/index_check.h"
#include "mti/index_file.h"
#include "mti/index_test_support.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {
namespace {

using namespace index_test;

// An index of several pages written and closed, ready to be damaged.
class IndexDamageTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    TIndex::Create(files_, FormatOf(def_));
    TIndex index(FormatOf(def_));
    index.Open(def_, 0, files_, true);
    table_.records.clear();
    // Records go in through the table helper, so table_.records holds exactly the records the
    // check expects to find in the index.
    for (int i = 0; i < Records(); ++i) ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
    index.Close();
    // The copies are taken after Close, so they include the free chain that a writable close
    // writes.
    pages_ = ReadFile(files_.pages);
    directory_ = ReadFile(files_.directory);
  }

  bool large() const { return GetParam(); }
  int Records() const { return large() ? 300 : 40; }
  size_t Page() const { return large() ? 4096 : 32; }
  // Offset of directory entry k.
  size_t DirEntryAt(int k) const { return large() ? 4096 + 20 * size_t(k) : 8 * size_t(k); }
  // Read from the directory copy, so it gives a meaningful page only while entry 0 is undamaged.
  int32_t FirstDataPage() const { return I32At(directory_, DirEntryAt(0)); }

  void Store() {
    WriteFile(files_.pages, pages_);
    WriteFile(files_.directory, directory_);
  }

  // The damaged files refuse to open, read-only or writable, with the index message, and stay
  // as they are; the check names a fault.
  void ExpectRefused() {
    Store();
    // Both modes must refuse, because the damage is found while loading, before a writable open
    // would repair anything.
    for (bool writable : {false, true}) {
      TIndex index(FormatOf(def_));
      try {
        index.Open(def_, 0, files_, writable);
        ADD_FAILURE() << "opened, writable=" << writable;
      } catch (const Exception& e) {
        // rfind(..., 0) == 0 tests that the message begins with the index text.
        EXPECT_EQ(std::string(e.what()).rfind(kMsgIndexCorrupted, 0), 0u) << e.what();
      }
      EXPECT_FALSE(index.IsOpen());
    }
    // A refused writable open must not have written to either file.
    EXPECT_EQ(ReadFile(files_.pages), pages_);
    EXPECT_EQ(ReadFile(files_.directory), directory_);
    EXPECT_FALSE(Check().empty());
  }

  std::vector<std::string> Check() { return CheckIndexFiles(def_, 0, files_, table_.Source(0)); }

  TableDefinition def_ = MakeDefinition(GetParam());
  Table table_{def_};
  ScratchFolder dir_;
  IndexFileNames files_ = IndexFileNamesFor(dir_ / "t", 0);
  std::string pages_, directory_;
};

INSTANTIATE_TEST_SUITE_P(Formats, IndexDamageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Large" : "Small"; });

TEST_P(IndexDamageTest, IntactFilesPassTheCheck) {
  EXPECT_TRUE(Check().empty()) << ::testing::PrintToString(Check());
}

TEST_P(IndexDamageTest, PageCountOutOfRange) {
  // Each value lies below 1 or above what the test expects a page of that format to hold; a fresh
  // SetUp restores the files before each value.
  for (int32_t count : {-5, 0, large() ? 251 : 8, INT32_MAX}) {
    SetUp();
    // The entry count sits in the first four bytes of the page.
    PutI32At(pages_, size_t(FirstDataPage()) * Page(), count);
    ExpectRefused();
  }
}

TEST_P(IndexDamageTest, DirectoryDisagreesWithPages) {
  // The damages, in order: entry 0 names a page past the file end; it names page 1, which is no
  // data page; its first record differs from the page's first; the count is one no large file can
  // back, or the small file holds no entry; the page file is cut to two pages, so every directory
  // page lies outside it.
  struct Damage {
    const char* what;
    std::function<void()> apply;
  } damages[] = {
      {"page beyond the file", [&] { PutI32At(directory_, DirEntryAt(0), 5000); }},
      {"header page", [&] { PutI32At(directory_, DirEntryAt(0), 1); }},
      {"first record", [&] { PutI32At(directory_, DirEntryAt(0) + 4, 33); }},
      {"count",
       [&] {
         if (large())
           PutI32At(directory_, 0, 0x7fffffff);
         else
           directory_.resize(0);
       }},
      {"truncated page file", [&] { pages_.resize(2 * Page()); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    SetUp();
    d.apply();
    ExpectRefused();
  }
}

TEST_P(IndexDamageTest, PageNamedTwiceInDirectory) {
  // Entry 1 now names the same page as entry 0, and the load's page map rejects the second use.
  PutI32At(directory_, DirEntryAt(1), FirstDataPage());
  ExpectRefused();
}

TEST_P(IndexDamageTest, LoopingFreeChainIsRepairedOnWritableOpen) {
  // Append two free pages that point at each other and claim a long chain.
  size_t p = pages_.size() / Page();
  // The link sits at offset 4 of a free page: page p points at p + 1 and p + 1 back at p. Page 0
  // holds the claimed free count at offset 0 and the chain head at offset 4.
  std::string page(Page(), '\0');
  PutI32At(page, 4, int32_t(p + 1));
  pages_ += page;
  PutI32At(page, 4, int32_t(p));
  pages_ += page;
  // The free count of the intact file, kept to predict the size of the repaired free list.
  int32_t stated = I32At(pages_, 0);
  PutI32At(pages_, 0, 1000000);
  PutI32At(pages_, 4, int32_t(p));
  Store();
  EXPECT_FALSE(Check().empty());

  TIndex index(FormatOf(def_));
  index.Open(def_, 0, files_, false);  // read-only: the walk stops, nothing is written
  EXPECT_EQ(WalkForward(index), table_.Expected(0));
  index.Close();
  // The read-only open left the page file byte for byte as stored.
  EXPECT_EQ(ReadFile(files_.pages), pages_);

  index.Open(def_, 0, files_, true);
  // The repaired list holds the stated pages plus the two appended ones; from six free pages
  // upward, compaction trims the file so that four remain.
  EXPECT_EQ(index.FreePages().size(), size_t(stated + 2 >= 6 ? 4 : stated + 2));
  // The repaired free list still takes pages for new entries.
  for (int i = Records(); i < Records() + 40; ++i)
    ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  index.Close();
  EXPECT_TRUE(Check().empty()) << ::testing::PrintToString(Check());
}

TEST_P(IndexDamageTest, FreeChainNamingDataPageIsNotTaken) {
  // The free list now claims one page, the first data page. The 400 inserts split pages and take
  // free pages, and the walk shows the data page was never handed out.
  PutI32At(pages_, 0, 1);
  PutI32At(pages_, 4, FirstDataPage());
  Store();
  TIndex index(FormatOf(def_));
  index.Open(def_, 0, files_, true);
  for (int i = Records(); i < Records() + 400; ++i)
    ASSERT_TRUE(table_.Insert(index, i, MakeRecord(i, "t", 0)));
  EXPECT_EQ(WalkForward(index), table_.Expected(0));
  index.Close();
  EXPECT_TRUE(Check().empty()) << ::testing::PrintToString(Check());
}

TEST_P(IndexDamageTest, OperationsWithoutSearchAreRefused) {
  TIndex index(FormatOf(def_));
  index.Open(def_, 0, files_, true);
  // Open clears the search position, so Delete and Replace have no entry to act on.
  EXPECT_THROW(index.Delete(), EMiniTbDBError);
  EXPECT_THROW(index.Replace(3), EMiniTbDBError);
  auto key = MakeRecord(1000, "t", 0);
  // Key 1000 sorts after every stored record, so the search position lies one past the last entry
  // of the last page.
  index.Search(key.data(), table_.Against(0, key.data()));
  EXPECT_THROW(index.Delete(), EMiniTbDBError);  // past the last entry: nothing to delete
}

TEST_P(IndexDamageTest, CheckNamesOrderAndMissingRecords) {
  // Swap two entries of the first page and drop a record from the table's view.
  size_t at = size_t(FirstDataPage()) * Page();
  // Two adjacent entries near the start of the first data page are swapped, which breaks key
  // order.
  int32_t a = I32At(pages_, at + 8), b = I32At(pages_, at + 12);
  PutI32At(pages_, at + 8, b);
  PutI32At(pages_, at + 12, a);
  Store();
  // Record 1000 exists in the table's view but has no index entry.
  table_.records[1000] = MakeRecord(1000, "t", 0);
  std::vector<std::string> faults = Check();
  auto has = [&](const std::string& part) {
    for (const auto& f : faults)
      if (f.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("out of order")) << ::testing::PrintToString(faults);
  EXPECT_TRUE(has("record 1000 is missing")) << ::testing::PrintToString(faults);
  // Every fault text starts with the index name, and index 0 of this definition is Primary.
  EXPECT_EQ(faults.front().rfind("Index Primary: ", 0), 0u);
}

}  // namespace
}  // namespace hintarium::mti
