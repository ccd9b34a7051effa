/*
 * Tests the table check and the engine's handling of damaged files, using a closed table of 12
 * records with memo text, three of them deleted. Damage tests restore good copies of the files,
 * change bytes at chosen offsets in the data, index page, blob or definition file, and then assert
 * on a fragment of CheckTable's faults or of the message the engine throws while reading or
 * changing the table. Other tests cover the layout of newly created empty tables, read-only use
 * leaving every file unchanged, and what ReadTableInfo reports.
 */
#include "mti/table_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "mti/mini_table.h"
#include "mti/mti_errors.h"
#include "mti/table_damage.h"
#include "mti/table_files.h"
#include "mti/table_test_support.h"
#include "mti/table_writer.h"

namespace hintarium::mti {
namespace {

using table_test::I32At;
using table_test::ReadBytes;

// A closed table of 12 records with memos, three of them deleted, and what the check says of
// each kind of damage.
class TableCheckTest : public ::testing::Test {
 protected:
  // The info test confirms the result: 64-byte blob blocks and 20 data records, of which 9 are
  // live and 11 free (8 never used plus the 3 deleted).
  void SetUp() override {
    name_ = dir_ / "news.mti";
    CreateTable(name_, table_test::IssueSchema(5.0, 64));
    TMiniTable t;
    t.SetTableName(name_);
    t.Open();
    for (int i = 0; i < 12; ++i) {
      t.Append();
      t.FieldByName("Titel").SetAsString("Game " + std::to_string(10 + i));
      // Memo lengths run 30, 50, … 250 characters, each in its own letter, so the values differ in
      // both length and content.
      t.FieldByName("Text").SetAsString(std::string(size_t(30 + 20 * i), char('a' + i)));
      t.Post();
    }
    for (int i = 0; i < 3; ++i) {
      // First is called before each Delete, so each pass removes whatever record is first at that
      // moment.
      t.First();
      t.Delete();
    }
    t.Close();
  }

  // Matches a substring anywhere in any fault, so the expected texts below are fragments.
  bool Mentions(const std::vector<std::string>& faults, const std::string& text) {
    for (const std::string& f : faults)
      if (f.find(text) != std::string::npos) return true;
    return false;
  }

  ScratchFolder dir_;
  std::string name_;
};

TEST_F(TableCheckTest, FindsEachKindOfDamage) {
  // The untouched table must check clean; otherwise a case could pass on a fault it did not cause.
  ASSERT_EQ(CheckTable(name_), std::vector<std::string>{});
  TableFiles files(name_);
  std::string data = ReadBytes(files.Data());
  // The fixture's data file holds 20 records.
  const int record_size = int(data.size() / 20);
  std::string pages = ReadBytes(files.IndexPages(0));
  // The header's first-free link is the i32 at byte 4 of page 1 in the large index format.
  int32_t first_free = I32At(pages, 4096 + 4);
  int32_t memo_ref = I32At(data, size_t(5 * record_size + 5 + 21));  // record 5's Text reference
  // Each case gives a label, the damage, and a fragment that one fault must contain. The blob
  // cases change words of the block header at record 5's memo reference, so their faults name
  // field 'Text'.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* fault;
  } cases[] = {
      {"loop",
       [&] {
         // Links the first free record to itself, so the chain walk meets it a second time.
         table_test::PatchI32(files.Data(), int64_t(first_free) * record_size + 4, first_free);
       },
       "occurs twice"},
      {"live on chain", [&] { table_test::PatchI32(files.IndexPages(0), 4096 + 4, 5); },
       "is not free"},
      {"status byte", [&] { table_test::PatchByte(files.Data(), 6 * record_size + 3, 7); },
       "status byte"},
      {"truncated", [&] { table_test::WriteBytes(files.Data(), data.substr(0, data.size() - 3)); },
       "not a multiple"},
      {"foreign chain", [&] { table_test::PatchI32(files.Blob(), memo_ref + 12, 3); },
       "belongs to record 3"},
      {"chain loop", [&] { table_test::PatchI32(files.Blob(), memo_ref + 0, memo_ref); },
       "field 'Text' is damaged"},
      {"chain outside", [&] { table_test::PatchI32(files.Blob(), memo_ref + 0, 1 << 20); },
       "field 'Text' is damaged"},
      {"chain length", [&] { table_test::PatchI32(files.Blob(), memo_ref + 16, 1); },
       "field 'Text' is damaged"},
      {"index order", [&] { table_test::PatchI32(files.IndexPages(0), 2 * 4096 + 4, 8); },
       "Index Primary"},
      {"memo key", [&] { table_test::PatchI32(name_, 7 * 520 + 324, 1); }, "cannot be compared"},
  };
  // The four files are restored from these good copies before every case, so each check sees
  // exactly one damage.
  std::string good_data = data, good_pages = pages, good_blob = ReadBytes(files.Blob());
  std::string good_def = ReadBytes(name_);
  for (const Case& c : cases) {
    table_test::WriteBytes(name_, good_def);
    table_test::WriteBytes(files.Data(), good_data);
    table_test::WriteBytes(files.IndexPages(0), good_pages);
    table_test::WriteBytes(files.Blob(), good_blob);
    c.damage();
    std::vector<std::string> faults = CheckTable(name_);
    // On failure the message shows the first fault found, or "no fault".
    EXPECT_TRUE(Mentions(faults, c.fault))
        << c.what << ": " << (faults.empty() ? "no fault" : faults[0]);
  }
}

// Index pages in another order than the engine's (as another program may write them): inserts
// find their place by binary search, so the first change is refused with the index damage
// message and nothing is written; reading still works.
TEST_F(TableCheckTest, ChangesAreRefusedOnIndexPagesOutOfOrder) {
  TableFiles files(name_);
  // Entries 2 and 3 of the first data page change places, each with its key prefix.
  std::string pages = ReadBytes(files.IndexPages(0));
  const size_t page = 2 * 4096;
  // Swaps the 4-byte record numbers at page+8 and page+12, then the 12-byte prefixes at page+1036
  // and page+1048, so each entry moves as a whole.
  std::swap_ranges(pages.begin() + page + 8, pages.begin() + page + 12, pages.begin() + page + 12);
  std::swap_ranges(pages.begin() + page + 1036, pages.begin() + page + 1048,
                   pages.begin() + page + 1048);
  table_test::WriteBytes(files.IndexPages(0), pages);
  // The check must report the damage first, so the refusals below are known to come from this
  // order fault.
  ASSERT_TRUE(Mentions(CheckTable(name_), "Index Primary"));
  auto family = [&] {
    return ReadBytes(files.IndexPages(0)) + ReadBytes(files.Data()) + ReadBytes(files.Blob());
  };
  // Snapshot taken before the open, so the comparison at the end covers everything the open and
  // both changes could write.
  const std::string before = family();
  TMiniTable table;
  table.SetTableName(name_);
  table.Open();
  // Opening and counting still work: 9 live records.
  EXPECT_EQ(table.RecordCount(), 9);
  const std::function<void()> changes[] = {
      [&] {
        table.Append();
        table.FieldByName("Titel").SetAsString("Game 99");
        table.Post();
      },
      [&] {
        table.First();
        table.Delete();
      },
  };
  // Each change must throw the index damage message. A change that goes through fails the test.
  for (const auto& change : changes) {
    try {
      change();
      ADD_FAILURE() << "changed a table whose index is out of order";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Index structure may be corrupted. Suggest rebuild"),
                std::string::npos)
          << e.what();
    }
    // A refused change may leave the dataset outside Browse. Cancel restores it before the next
    // change.
    if (table.State() != DatasetState::Browse) table.Cancel();
  }
  // Compared only after both refusals, so neither refusal may have written a single byte.
  EXPECT_TRUE(family() == before) << "the refused changes wrote nothing";
  table.Close();
}

TEST_F(TableCheckTest, WriterProducesTheEmptyLayouts) {
  std::string name = dir_ / "Empty.MTI";
  CreateTable(name, table_test::IssueSchema(2.0, 128));
  TableFiles files(name);
  EXPECT_EQ(files.Data(), dir_ / "Empty.MTD");
  EXPECT_EQ(files.IndexPages(1), dir_ / "Empty.mb1");
  EXPECT_EQ(ReadBytes(files.Data()), "");
  std::string blob = ReadBytes(files.Blob());
  // A new blob file is a single 128-byte block: the block size, then -1, then zeros.
  ASSERT_EQ(blob.size(), 128u);
  EXPECT_EQ(I32At(blob, 0), 128);
  EXPECT_EQ(I32At(blob, 4), -1);
  for (size_t i = 8; i < blob.size(); ++i) ASSERT_EQ(blob[i], 0);
  // Small index format: pages 0, 1, 2 of 32 bytes and a one-entry directory {2, -1}.
  std::string pages = ReadBytes(files.IndexPages(0));
  // Three 32-byte pages.
  ASSERT_EQ(pages.size(), 96u);
  EXPECT_EQ(I32At(pages, 0), 0);
  EXPECT_EQ(I32At(pages, 4), -1);
  EXPECT_EQ(I32At(pages, 32), 0);       // no free records
  EXPECT_EQ(I32At(pages, 32 + 4), -1);  // first free record
  EXPECT_EQ(I32At(pages, 64), 0);       // empty data page
  EXPECT_EQ(I32At(pages, 68), -1);
  std::string dir = ReadBytes(files.IndexDirectory(0));
  ASSERT_EQ(dir.size(), 8u);
  EXPECT_EQ(I32At(dir, 0), 2);
  EXPECT_EQ(I32At(dir, 4), -1);
  // The empty layouts must pass every check, including a free chain with count 0 and first link
  // -1.
  EXPECT_EQ(CheckTable(name), std::vector<std::string>{});
  // A name without an extension finds the same family.
  EXPECT_EQ(TableFiles(dir_ / "Empty").Data(), files.Data());
}

TEST_F(TableCheckTest, TableWithoutBlobFlagOpensWithoutBlobFile) {
  TableSchema s = table_test::IssueSchema();
  std::string name = dir_ / "noblob.mti";
  CreateTable(name, s);
  // Clear the blob flag and remove the blob file: memo fields then hold no data.
  table_test::PatchI32(name, 332, 0);
  std::filesystem::remove(TableFiles(name).Blob());
  TMiniTable t;
  t.SetTableName(name);
  t.Open();
  t.Append();
  t.FieldByName("Titel").SetAsString("x");
  // Setting the memo throws, but the record still posts, and its memo reads as null.
  EXPECT_THROW(t.FieldByName("Text").SetAsString("memo"), EDatabaseError);
  t.Post();
  EXPECT_TRUE(t.FieldByName("Text").IsNull());
}

}  // namespace
}  // namespace hintarium::mti

#include "mti/table_info.h"

namespace hintarium::mti {
namespace {

TEST_F(TableCheckTest, InfoReportsFieldsIndexesAndCounts) {
  TableInfo info = ReadTableInfo(name_);
  EXPECT_EQ(info.definition.V, 50);
  EXPECT_EQ(info.definition.fields.size(), 5u);
  EXPECT_EQ(info.definition.indexes[1].name, "ByTitle");
  // Matches the fixture: 9 live plus 11 free makes 20, and each of the two indexes holds one entry
  // per live record.
  EXPECT_EQ(info.data_records, 20);
  EXPECT_EQ(info.live_records, 9);
  EXPECT_EQ(info.free_records, 11);
  EXPECT_EQ(info.index_entries, (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(info.blob_block_size, 64);
  EXPECT_EQ(info.blob_free_blocks, 5);
  EXPECT_THROW(ReadTableInfo(dir_ / "none.mti"), EDatabaseError);
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

std::string FamilyBytes(const std::string& name) {
  TableFiles files(name);
  std::string all;
  for (const std::string& path :
       {files.Definition(), files.Data(), files.Blob(), files.IndexPages(0),
        files.IndexDirectory(0), files.IndexPages(1), files.IndexDirectory(1)})
    all += ReadBytes(path) + "|";
  return all;
}

TEST_F(TableCheckTest, ReadOnlyUseWritesNothing) {
  std::string before = FamilyBytes(name_);
  TMiniTable t;
  t.SetTableName(name_);
  t.SetReadOnly(true);
  t.Open();
  // Reading every memo follows every blob chain, so the read path is exercised as well as the
  // lookup below.
  for (t.First(); !t.Eof(); t.Next()) t.FieldByName("Text").AsString();
  t.SetIndexName("ByTitle");
  EXPECT_TRUE(
      t.Locate("Titel", {Value::Text("game 2")}, kLocateCaseInsensitive | kLocatePartialKey));
  // Both changes are refused in read-only mode, and the byte comparison then shows the read-only
  // open wrote nothing either.
  EXPECT_THROW(t.Edit(), EDatabaseError);
  EXPECT_THROW(t.EmptyTable(), EDatabaseError);
  t.Close();
  EXPECT_EQ(FamilyBytes(name_), before);
}

// Reads every field of every record the way the viewer shows them; the first error's text.
std::string ReadEverything(const std::string& name) {
  try {
    TMiniTable t;
    t.SetTableName(name);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
      for (int f = 0; f < t.FieldCount(); ++f) t.FieldAt(f).AsString();
  } catch (const std::exception& e) {
    return e.what();
  }
  // An empty text means every field of every record read without an error.
  return "";
}

TEST_F(TableCheckTest, DamagedBlobFilesNameTheTableAndTheRebuildCommand) {
  TableFiles files(name_);
  std::string data = ReadBytes(files.Data());
  const int record_size = int(data.size() / 20);
  int32_t memo_ref = I32At(data, size_t(5 * record_size + 5 + 21));
  std::string good = ReadBytes(files.Blob());
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"other owner", [&] { table_test::PatchI32(files.Blob(), memo_ref + 12, 3); }},
      {"loop", [&] { table_test::PatchI32(files.Blob(), memo_ref + 0, memo_ref); }},
      {"outside", [&] { table_test::PatchI32(files.Blob(), memo_ref + 0, 1 << 20); }},
      {"truncated", [&] { std::filesystem::resize_file(files.Blob(), good.size() / 2); }},
  };
  // Each case starts from the good blob file: a foreign owner, a self loop, a link outside the
  // file, and a file cut to half its size.
  for (const Case& c : cases) {
    table_test::WriteBytes(files.Blob(), good);
    c.damage();
    std::string message = ReadEverything(name_);
    EXPECT_NE(message.find("Table " + name_ + " is damaged: "), std::string::npos)
        << c.what << ": " << message;
    // The message must also carry the rebuild command for this very table.
    EXPECT_NE(message.find("Suggest rebuild: " + MtiRebuildCommand(name_)), std::string::npos)
        << c.what;
  }
}

// Records no writer could have made: the open or the read stops with a message that names the
// table and tells of damage, never with empty rows. The free chain stays intact, so the table
// itself still opens.
TEST_F(TableCheckTest, RecordsThatCannotBeValidGiveTheDamageMessage) {
  TableFiles files(name_);
  const std::string good = ReadBytes(files.Data());
  const size_t record_size = good.size() / 20;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"random bytes in every live record",
       [&](std::string& data) {
         // A fixed seed makes the damage repeat. Values modulo 255 run from 0 to 254, so byte 0
         // never becomes the free mark and each damaged record stays live.
         std::mt19937 random(2006);
         for (size_t r = 0; r < 20; ++r) {
           // Free records are skipped, so the free chain stays valid and the table still opens.
           if (uint8_t(data[r * record_size]) == 255) continue;
           for (size_t i = 0; i < record_size; ++i)
             data[r * record_size + i] = char(random() % 255);
         }
       }},
      {"a status byte of 7", [&](std::string& data) { data[5 * record_size + 3] = 7; }},
      {"a title without its end",
       [&](std::string& data) { data.replace(5 * record_size + 5, 21, 21, 'x'); }},
  };
  for (const Case& c : cases) {
    std::string data = good;
    // In the title case, the 21 bytes after the five status bytes are the title field, and filling
    // them with 'x' leaves the value no end inside the field.
    c.damage(data);
    table_test::WriteBytes(files.Data(), data);
    std::string message = ReadEverything(name_);
    EXPECT_NE(message.find(name_), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find("Suggest rebuild"), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace
}  // namespace hintarium::mti
