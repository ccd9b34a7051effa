/*
 * Tests the table engine TmtbDBEng on table files created from the issue schema in a fresh scratch
 * folder. The fixture fills the engine's current record buffer with converted text before each
 * Insert, and Walk reads titles in the current index's order. A model-based test runs a repeatable
 * random mix of inserts, key changes, updates and deletes for two format versions. It compares the
 * engine with a std::map and runs CheckTable after each close and reopen. Edge tests cover the
 * on-disk record and free-chain layout, free-record compaction, damaged or non-regular files,
 * chunked reads, a failing close, locking, ranges and filter callbacks.
 */
#include "mti/db_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/little_endian.h"
#include "mti/field_types.h"
#include "mti/mini_table.h"
#include "mti/mti_errors.h"
#include "mti/table_check.h"
#include "mti/table_test_support.h"
#include "platform/faulty_file_io.h"

namespace hintarium::mti {
namespace {

// Engine-level helpers: the Titel/Nr fields of the issue schema.
class EngineTest : public ::testing::Test {
 protected:
  // Every test gets a newly created table, but the engine is not opened here, so each test picks
  // its own open mode.
  void SetUp() override {
    name_ = dir_ / "news.mti";
    CreateTable(name_, table_test::IssueSchema());
  }

  void OpenWritable() {
    // An ASSERT inside a void helper only returns from the helper; the engine's LastError text is
    // attached to the failure message.
    ASSERT_EQ(eng_.Open(name_, TableOpenMode::kReadWrite, 0), 0) << eng_.LastError();
  }

  void SetText(int field, const std::string& text) {
    // Writes straight into the engine's record buffer, hence the const_cast; field 0 is Titel and
    // field 4 is Nr in these tests.
    TextToFieldValue(eng_.Definition().fields[size_t(field)], field, text,
                     const_cast<uint8_t*>(eng_.CurrentRecord()));
  }

  int32_t Add(const std::string& title, int nr = 0) {
    // InitRecord comes first so the buffer starts blank; the number goes in as decimal text, e.g.
    // nr 7 becomes "7".
    eng_.InitRecord();
    SetText(0, title);
    SetText(4, std::to_string(nr));
    return eng_.Insert();
  }

  std::string Title() {
    const uint8_t* r = eng_.CurrentRecord();
    // Reads field 0 up to its first zero byte at the field's offset in the current record.
    return std::string(reinterpret_cast<const char*>(r + eng_.Definition().fields[0].offset));
  }

  // Leaves the cursor past the last record; an empty table returns an empty list without reading a
  // record.
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    eng_.First();
    if (!eng_.HasCurrent()) return out;
    while (true) {
      out.push_back(Title());
      eng_.Next();
      if (eng_.AtEnd()) break;
    }
    return out;
  }

  ScratchFolder dir_;
  std::string name_;
  TmtbDBEng eng_;
};

// The first insert grows the data file by ten records at once: one is used and nine go to the free
// list.
TEST_F(EngineTest, InsertIntoEmptyTableAppendsTenFreeRecords) {
  OpenWritable();
  EXPECT_FALSE(eng_.HasCurrent());
  Add("Doom");
  // RecordCount counts every record in the file, free ones included, while RecordCountInRange
  // counts live ones: 10 = 1 live + 9 free.
  EXPECT_EQ(eng_.RecordCount(), 10);
  EXPECT_EQ(eng_.FreeList().size(), 9u);
  EXPECT_EQ(eng_.RecordCountInRange(), 1);
  EXPECT_EQ(Title(), "Doom");
}

TEST_F(EngineTest, KeepsIndexOrderAndRefusesDuplicates) {
  OpenWritable();
  for (const char* t : {"Quake", "Doom", "Arx", "Zork", "Myst", "Halo", "Fable", "Brink", "Crysis"})
    Add(t);
  // Index 0 is on the title, so the walk comes back sorted whatever the insertion order was.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Arx", "Brink", "Crysis", "Doom", "Fable", "Halo",
                                              "Myst", "Quake", "Zork"}));
  EXPECT_THROW(Add("Doom"), EDuplicateKeyError);
  // The rejected duplicate leaves no record behind; the count stays at nine.
  EXPECT_EQ(eng_.RecordCountInRange(), 9);
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

// A model of the table kept beside the engine: title -> (number, memo).
struct Model {
  // A std::map keeps titles sorted like index 0, so ExpectMatches can compare the two position by
  // position.
  std::map<std::string, std::pair<int, std::string>> rows;
};

class EngineModelTest : public EngineTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    // Replaces the fixture's SetUp, so only this table exists in the folder.
    name_ = dir_ / "walks.mti";
    CreateTable(name_, table_test::IssueSchema(GetParam()));
  }

  void SetMemo(const std::string& text, int32_t record) {
    // Field 1 is the blob field; marking the slot kModified lets the next Insert or Update store
    // `text`. Record -1 is passed for a record not yet inserted.
    TBlob* slot = eng_.LoadBlob(1, record, eng_.CurrentRecord());
    ASSERT_NE(slot, nullptr);
    slot->data = text;
    slot->state = TBlob::kModified;
  }

  std::string Memo() {
    return eng_.LoadBlob(1, eng_.CurrentRecordNumber(), eng_.CurrentRecord())->data;
  }

  // Nr is stored as a little-endian 32-bit integer at field 4's offset.
  int32_t Nr() { return LoadI32(eng_.CurrentRecord() + eng_.Definition().fields[4].offset); }

  void ExpectMatches(const Model& model) {
    std::vector<std::string> titles = Walk();
    // The sizes are checked first so titles[i] stays in bounds; the second pass moves the cursor
    // in step with the model to check number and memo too.
    ASSERT_EQ(titles.size(), model.rows.size());
    size_t i = 0;
    eng_.First();
    for (const auto& [title, row] : model.rows) {
      ASSERT_EQ(titles[i++], title);
      ASSERT_EQ(Title(), title);
      ASSERT_EQ(Nr(), row.first) << title;
      ASSERT_EQ(Memo(), row.second) << title;
      eng_.Next();
    }
  }
};

// Repeatable letters from a seed, e.g. seed 0, length 3: (0+0)%26 = 'a', 7 = 'h', 14 = 'o', giving
// "aho"; length 0 gives an empty memo.
std::string MemoOf(int seed, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += char('a' + (seed + i * 7) % 26);
  return s;
}

TEST_P(EngineModelTest, RandomChangesSurviveReopenAndPassTheCheck) {
  Model model;
  OpenWritable();
  uint32_t seed = 12345;
  // A fixed-seed congruential step; the comma expression stores the new seed, then yields bits
  // above the low eight modulo 1000, so every run replays the same steps.
  auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) % 1000; };
  for (int step = 0; step < 1500; ++step) {
    // Ops 0–4 insert a new title; an existing title with op 7 is renamed if the new name is free;
    // other ops below 8 update; 8 and 9 delete.
    int op = int(next() % 10);
    // Only 400 titles are used, so both the existing and the new-title paths come up often.
    std::string title = "T" + std::to_string(next() % 400);
    bool exists = model.rows.count(title) != 0;
    // Locate takes a whole record image, so the title is converted into a zeroed buffer at field
    // 0's offset.
    std::vector<uint8_t> key(size_t(eng_.RecordSize() + 7), 0);
    TextToFieldValue(eng_.Definition().fields[0], 0, title, key.data());
    if (op < 5 && !exists) {
      std::string memo = MemoOf(step, next() % 200);
      eng_.InitRecord();
      SetText(0, title);
      SetText(4, std::to_string(step));
      SetMemo(memo, -1);
      eng_.Insert();
      model.rows[title] = {step, memo};
    } else if (exists && eng_.Locate({0}, key.data(), true, false, 0, 0, nullptr)) {
      ASSERT_EQ(Title(), title);
      std::string renamed = "T" + std::to_string(next() % 400);
      if (op == 7 && !model.rows.count(renamed)) {
        // A key change: the record moves in every index.
        eng_.SaveOldValues();
        SetText(0, renamed);
        eng_.Update();
        ASSERT_EQ(Title(), renamed);
        // The row is copied before the old title is erased; erasing first would make operator[]
        // create an empty row.
        model.rows[renamed] = model.rows[title];
        model.rows.erase(title);
      } else if (op < 8) {
        std::string memo = MemoOf(step, next() % 300);
        eng_.SaveOldValues();
        // The negated step tells updated numbers from inserted ones; at step 0, -0 equals the
        // inserted 0.
        SetText(4, std::to_string(-step));
        SetMemo(memo, eng_.CurrentRecordNumber());
        eng_.Update();
        model.rows[title] = {-step, memo};
        ASSERT_EQ(Title(), title);
      } else {
        eng_.Delete();
        model.rows.erase(title);
      }
    } else {
      ASSERT_FALSE(exists) << title;
    }
    // Steps 50, 250, 450, … select index 1 and steps 150, 350, … select index 0, so changes are
    // also made under the second index.
    if (step % 100 == 50) eng_.SetCurrentIndex(step % 200 == 50 ? 1 : 0);
    // At steps 299, 599, …, 1499 index 0 is restored because the model is sorted by title. The
    // table is closed so CheckTable sees the files, then reopened so later steps start from what
    // was written.
    if (step % 300 == 299) {
      eng_.SetCurrentIndex(0);
      ExpectMatches(model);
      eng_.Close();
      ASSERT_EQ(CheckTable(name_), std::vector<std::string>{});
      OpenWritable();
    }
  }
  ExpectMatches(model);
  eng_.Close();
  EXPECT_EQ(CheckTable(name_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineModelTest, ::testing::Values(2.0, 5.0));

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

using table_test::I32At;
using table_test::ReadBytes;

// eng_rs_ holds the record size for tests that set it; DataRecords divides by it.
class EngineEdgeTest : public EngineTest {
 protected:
  // Opens, adds `titles`, deletes `deleted` of them, closes.
  void Build(int count, int deleted) {
    OpenWritable();
    // Titles run T100, T101, …, and each First then Delete removes the lowest live title, e.g.
    // Build(45, 30) leaves T130 through T144.
    for (int i = 0; i < count; ++i) Add("T" + std::to_string(100 + i), i);
    for (int i = 0; i < deleted; ++i) {
      eng_.First();
      eng_.Delete();
    }
    eng_.Close();
  }
  std::string Data() const { return TableFiles(name_).Data(); }
  int64_t DataRecords() const { return int64_t(ReadBytes(Data()).size()) / eng_rs_; }

  int eng_rs_ = 0;
};

TEST_F(EngineEdgeTest, DataFileRecordsAndFreeChainLayout) {
  OpenWritable();
  eng_rs_ = eng_.RecordSize();
  Add("Doom", 1);
  eng_.Close();
  std::string data = ReadBytes(Data());
  // One insert into the empty table wrote ten whole records.
  ASSERT_EQ(data.size(), size_t(10 * eng_rs_));
  const auto* r0 = reinterpret_cast<const uint8_t*>(data.data());
  EXPECT_EQ(r0[0], 1);  // Titel present
  EXPECT_EQ(r0[1], 0);  // Text null
  EXPECT_EQ(r0[4], 1);  // Nr present
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r0 + 5)), "Doom");
  // Records 1..9 free, chained in ascending order after close.
  for (int r = 1; r < 10; ++r) {
    const uint8_t* rec = r0 + r * eng_rs_;
    // A free record is 255 in byte 0 and the next free record number in bytes 4–7, with -1 ending
    // the chain; every byte from 8 onward is zero.
    EXPECT_EQ(rec[0], 255);
    EXPECT_EQ(LoadI32(rec + 4), r < 9 ? r + 1 : -1);
    for (int i = 8; i < eng_rs_; ++i) ASSERT_EQ(rec[i], 0);
  }
  // The table header record: 9 free from record 1, next auto-increment 0, written twice.
  std::string pages = ReadBytes(TableFiles(name_).IndexPages(0));
  // These words sit at offset 4096 of index 0's page file.
  EXPECT_EQ(I32At(pages, 4096), 9);
  EXPECT_EQ(I32At(pages, 4096 + 4), 1);
  EXPECT_EQ(I32At(pages, 4096 + 12), 2);  // one insert, one close
}

TEST_F(EngineEdgeTest, DeletingTheOnlyRecordTruncatesAndAutoIncrementGoesOn) {
  name_ = dir_ / "auto.mti";
  TableSchema s = table_test::IssueSchema();
  // Type 'A' is the auto-increment field type.
  s.fields.push_back(table_test::SchemaField("Id", 'A'));
  CreateTable(name_, s);
  OpenWritable();
  eng_rs_ = eng_.RecordSize();
  Add("One");
  Add("Two");
  // "One" received 0 and "Two" 1.
  EXPECT_EQ(LoadI32(eng_.CurrentRecord() + eng_.Definition().fields[5].offset), 1);
  eng_.Delete();
  eng_.Delete();
  EXPECT_EQ(eng_.RecordCount(), 0);
  // With no live records left, the data file is truncated to zero bytes, yet "Three" still
  // receives 2, so the counter lives outside the data file; EmptyTable resets it, and "Four"
  // receives 0.
  EXPECT_EQ(ReadBytes(Data()).size(), 0u);
  Add("Three");
  EXPECT_EQ(eng_.RecordCount(), 10);
  EXPECT_EQ(LoadI32(eng_.CurrentRecord() + eng_.Definition().fields[5].offset), 2);
  eng_.EmptyTable();
  Add("Four");
  EXPECT_EQ(LoadI32(eng_.CurrentRecord() + eng_.Definition().fields[5].offset), 0);
}

// A writable open frees 25 of the 35 free records: 50 − 25 = 25 records remain, 15 live and 10
// free.
TEST_F(EngineEdgeTest, WritableOpenCompactsTwentyFiveFreeRecords) {
  Build(45, 30);  // 50 records in the file, 15 live, 35 free
  {
    TmtbDBEng reader;
    ASSERT_EQ(reader.Open(name_, TableOpenMode::kReadOnly, 0), 0);
    EXPECT_EQ(reader.FreeList().size(), 35u);  // a reader never compacts
  }
  OpenWritable();
  EXPECT_EQ(eng_.FreeList().size(), 10u);
  EXPECT_EQ(eng_.RecordCount(), 25);
  EXPECT_EQ(eng_.RecordCountInRange(), 15);
  std::vector<std::string> titles = Walk();
  ASSERT_EQ(titles.size(), 15u);
  // T100–T129 were deleted, so T130 comes first.
  EXPECT_EQ(titles.front(), "T130");
  eng_.Close();
  EXPECT_EQ(CheckTable(name_), std::vector<std::string>{});
}

TEST_F(EngineEdgeTest, ReadErrorsNameTheRecordAndTheFileSize) {
  OpenWritable();
  Add("A");
  for (int i = 0; i < 6; ++i) Add("B" + std::to_string(i));
  eng_.Close();
  // Cut the data file to the seven live records.
  std::string data = ReadBytes(Data());
  // data.size() / 10 is one record's size, so the cut keeps records 0–6.
  table_test::WriteBytes(Data(), data.substr(0, size_t(7 * (data.size() / 10))));
  ASSERT_EQ(eng_.Open(name_, TableOpenMode::kReadOnly, 0), 0);
  uint8_t buf[256];
  try {
    eng_.ReadRecord(7, buf);
    FAIL();
  } catch (const EMiniTbRecMgrError& e) {
    // The message gives the record number and the count of records in the file: record 7 of 7.
    EXPECT_STREQ(e.what(), "I/O error on mtd file7/7");
  }
  // Only reads past the end fail; all seven remaining records still walk.
  EXPECT_EQ(Walk().size(), 7u);
}

TEST_F(EngineEdgeTest, ReadingAFreeRecordRaisesWithItsNumber) {
  OpenWritable();
  Add("A");
  uint8_t buf[256];
  try {
    eng_.ReadRecord(3, buf);
    FAIL();
  } catch (const EMiniTbRecMgrError& e) {
    // Record 3 exists but is free in the ten-record file, so it fails with 3/10.
    EXPECT_STREQ(e.what(), "I/O error on mtd file3/10");
  }
}

TEST_F(EngineEdgeTest, DamagedFilesFailTheOpenAndAreNotWritten) {
  Build(12, 3);  // 20 records: 9 live, 11 free
  TableFiles files(name_);
  // RecordSize is read from the closed engine; the size actually used below is computed from the
  // data file's length.
  const int64_t rs = eng_.RecordSize() ? eng_.RecordSize() : 0;
  std::string good_data = ReadBytes(files.Data());
  std::string good_pages = ReadBytes(files.IndexPages(0));
  int record_size = int(good_data.size() / 20);
  // Header offset 4096 + 4 of index 0's pages holds the first free record number, as in the layout
  // test; the loop case points that record's next link at itself.
  int32_t first_free = I32At(good_pages, 4096 + 4);
  (void)rs;
  struct Case {
    const char* what;
    std::function<void()> damage;
    int result;
    std::string missing;  // the file the message names as missing
  } cases[] = {
      {"free chain loops",
       [&] {
         table_test::PatchI32(files.Data(), int64_t(first_free) * record_size + 4, first_free);
       },
       kOpenBlobOrChainBad, ""},
      {"free chain names a live record",
       [&] { table_test::PatchI32(files.IndexPages(0), 4096 + 4, 5); }, kOpenBlobOrChainBad, ""},
      {"missing data file", [&] { std::filesystem::remove(files.Data()); }, kOpenDataFileMissing,
       files.Data()},
      {"missing index", [&] { std::filesystem::remove(files.IndexDirectory(1)); }, kOpenIndexFailed,
       files.IndexDirectory(1)},
      {"too many fields", [&] { table_test::PatchI32(name_, 320, 77); }, kOpenDefinitionBad, ""},
      {"truncated blob file", [&] { table_test::WriteBytes(files.Blob(), "xx"); },
       kOpenBlobOrChainBad, ""},
  };
  std::string good_def = ReadBytes(name_);
  std::string good_blob = ReadBytes(files.Blob());
  std::string good_dir = ReadBytes(files.IndexDirectory(1));
  for (const Case& c : cases) {
    // All five files are restored from their good bytes before each case, so every case damages an
    // otherwise sound table.
    table_test::WriteBytes(files.Data(), good_data);
    table_test::WriteBytes(files.IndexPages(0), good_pages);
    table_test::WriteBytes(files.IndexDirectory(1), good_dir);
    table_test::WriteBytes(files.Blob(), good_blob);
    table_test::WriteBytes(name_, good_def);
    c.damage();
    std::string before = ReadBytes(files.Data()) + ReadBytes(files.IndexPages(0));
    EXPECT_EQ(eng_.Open(name_, TableOpenMode::kReadOnly, 0), c.result) << c.what;
    EXPECT_FALSE(eng_.IsOpen());
    // Close after a failed open must not throw.
    eng_.Close();
    // The failed open left the data and index page files byte for byte unchanged.
    EXPECT_EQ(ReadBytes(files.Data()) + ReadBytes(files.IndexPages(0)), before) << c.what;
    TMiniTable table;
    table.SetTableName(name_);
    try {
      table.Open();
      FAIL() << c.what;
    } catch (const EDatabaseError& e) {
      // Only cases with a missing file append "File not found:" and that file's path.
      EXPECT_EQ(
          std::string(e.what()),
          name_ +
              " cannot be opened for exclusive use.  The table may be corrupted. Suggest rebuild" +
              (c.missing.empty() ? "" : "\r\nFile not found: " + c.missing))
          << c.what;
    }
  }
}

// Every open of a table file refuses what is not a regular file instead of waiting on it.
TEST_F(EngineEdgeTest, AFifoInPlaceOfATableFileIsRefusedWithoutWaiting) {
  Build(12, 3);
  TableFiles files(name_);
  // Each file in turn is replaced by a FIFO of the same name, and its bytes are put back at the
  // end of the iteration.
  for (const std::string& path : {name_, files.Data(), files.IndexPages(1), files.Blob()}) {
    std::string bytes = ReadBytes(path);
    std::filesystem::remove(path);
    // Fifo takes a path relative to the scratch folder, so the folder path and its separator are
    // stripped.
    ASSERT_EQ(dir_.Fifo(path.substr(dir_.path().size() + 1)), path);
    EXPECT_LT(eng_.Open(name_, TableOpenMode::kReadOnly, 0), 0) << path;
    EXPECT_FALSE(CheckTable(name_).empty()) << path;
    // Said as what it is, not as damage to rebuild.
    TMiniTable table;
    table.SetTableName(name_);
    try {
      table.Open();
      ADD_FAILURE() << path;
    } catch (const EDatabaseError& e) {
      // The definition file adds no file name, index page files are reported as the table base
      // with " index files: ", and other files by their path.
      std::string file = path == name_                 ? ""
                         : path == files.IndexPages(1) ? files.Base() + " index files: "
                                                       : path + ": ";
      EXPECT_EQ(std::string(e.what()), name_ + " cannot be opened: " + file + "not a regular file");
    }
    std::filesystem::remove(path);
    table_test::WriteBytes(path, bytes);
  }
  // All four files were restored, so the table opens again.
  EXPECT_EQ(eng_.Open(name_, TableOpenMode::kReadOnly, 0), kOpenOk);
}

TEST_F(EngineEdgeTest, ReadsThatComeBackAFewBytesAtATimeGiveTheSameRecords) {
  Build(12, 3);
  ASSERT_EQ(eng_.Open(name_, TableOpenMode::kReadOnly, 0), kOpenOk);
  const std::vector<std::string> expected = Walk();
  eng_.Close();
  FaultyFileIo io;
  // Reads through `io` arrive three bytes at a time, yet the walk must match the one from ordinary
  // reads.
  io.read_chunk = 3;
  eng_.SetFileIo(io);
  ASSERT_EQ(eng_.Open(name_, TableOpenMode::kReadOnly, 0), kOpenOk);
  EXPECT_EQ(Walk(), expected);
  EXPECT_EQ(expected.size(), 9u);
  eng_.Close();
}

TEST_F(EngineEdgeTest, AWriteThatFailsWhenTheTableClosesReachesTheCaller) {
  Build(12, 3);
  FaultyFileIo io;
  eng_.SetFileIo(io);
  OpenWritable();
  // Set only after the open, so the open itself succeeds and the failure comes at Close.
  io.space_left = 5;  // the disk fills up within the first write
  try {
    eng_.Close();
    FAIL() << "the close reported success";
  } catch (const EMiniTbDBError& e) {
    EXPECT_NE(
        std::string(e.what()).find("The changes to table " + name_ + " could not all be written"),
        std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(eng_.IsOpen());
  io.space_left = -1;
  EXPECT_EQ(eng_.Open(name_, TableOpenMode::kReadWrite, 0), kOpenOk);  // every file was let go
  eng_.Close();  // while `io`, which the engine writes through, still lives
}

TEST_F(EngineEdgeTest, RetriesWhileAnotherWriterHoldsTheTable) {
  OpenWritable();
  TmtbDBEng other;
  // The writable open in this fixture locks the definition against a second writer and against a
  // reader, here with 2 passed as the last argument; a design-time open still succeeds.
  EXPECT_EQ(other.Open(name_, TableOpenMode::kReadWrite, 0), kOpenDefinitionLocked);
  EXPECT_EQ(other.Open(name_, TableOpenMode::kReadOnly, 2), kOpenDefinitionLocked);
  EXPECT_EQ(other.Open(name_, TableOpenMode::kDesignTime, 0), kOpenOk);
}

TEST_F(EngineEdgeTest, RangesAndFilterCallback) {
  OpenWritable();
  for (int i = 0; i < 20; ++i) Add("T" + std::to_string(10 + i), i);
  // Both range ends are inclusive, so four titles lie between T12 and T15.
  eng_.SetRange({"T12"}, {"T15"});
  EXPECT_EQ(Walk(), (std::vector<std::string>{"T12", "T13", "T14", "T15"}));
  EXPECT_EQ(eng_.RecordCountInRange(), 4);
  eng_.Last();
  EXPECT_EQ(eng_.Position(), 4);
  // From position 4, MoveBy(-10) can only go back three records and returns the distance moved,
  // -3.
  EXPECT_EQ(eng_.MoveBy(-10), -3);
  EXPECT_EQ(Title(), "T12");
  Add("T01");  // below the range: cursor on the range's first record
  EXPECT_EQ(Title(), "T12");
  Add("T99");
  // A title above the range puts the cursor on the range's last record, T15; one inside the range,
  // T13a, becomes current.
  EXPECT_EQ(Title(), "T15");
  Add("T13a");
  EXPECT_EQ(Title(), "T13a");
  EXPECT_EQ(eng_.RecordCountInRange(), 5);
  eng_.CancelRange();
  // 20 titles plus the three added = 23 once the range is gone.
  EXPECT_EQ(eng_.RecordCountInRange(), 23);
  // Filter through a callback: even Nr only.
  int calls = 0;
  eng_.SetFilterCallbacks(
      [&](const uint8_t* rec) {
        ++calls;
        return LoadI32(rec + eng_.Definition().fields[4].offset) % 2 == 0;
      },
      nullptr);
  // Filtering is refused until a callback is made active.
  EXPECT_THROW(eng_.SetFiltering(true), EMiniTbDBError);  // no active callback
  eng_.SetFilterActive(true, false);
  eng_.SetFiltering(true);
  int counted = eng_.RecordCountInRange();
  EXPECT_EQ(int(Walk().size()), counted);
  int after_walk = calls;
  EXPECT_EQ(eng_.RecordCountInRange(), counted);
  // The filter decision is kept per record, so a second count calls the callback no more times.
  EXPECT_EQ(calls, after_walk);  // results are cached
  eng_.SetFiltering(false);
}

}  // namespace
}  // namespace hintarium::mti
