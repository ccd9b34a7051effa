/*
 * Tests RebuildTable against a small table that is damaged in one way at a time. The fixture
 * builds the table once and keeps its live rows and the bytes of its seven files. Each case
 * restores those bytes before it patches or cuts a file, so no case sees another's damage. Every
 * rebuild must leave the damaged files untouched and produce a table that passes CheckTable. Its
 * rows and report must match exactly the records and values the damage should cost.
 */
#include "mti/table_rebuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "mti/definition_file.h"
#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "mti/table_files.h"
#include "mti/table_test_support.h"

namespace hintarium::mti {
namespace {

using table_test::I32At;
using table_test::PatchByte;
using table_test::PatchI32;
using table_test::ReadBytes;
using table_test::SchemaField;
using table_test::WriteBytes;

using Row = std::vector<std::string>;  // every field but the title, "<null>" for null
using Rows = std::map<std::string, Row>;

// Walks the table read-only from First to Eof and keys each row by field 0, the title, with the
// other fields as text. Two records with equal titles would collapse into one entry.
Rows ReadRows(const std::string& name) {
  TMiniTable t;
  t.SetTableName(name);
  t.SetReadOnly(true);
  t.Open();
  Rows rows;
  for (t.First(); !t.Eof(); t.Next()) {
    Row row;
    for (int f = 1; f < t.FieldCount(); ++f)
      row.push_back(t.FieldAt(f).IsNull() ? "<null>" : t.FieldAt(f).AsString());
    rows[t.FieldAt(0).AsString()] = row;
  }
  return rows;
}

// A closed table of twelve records "Game 10" .. "Game 21" at records 0 .. 11, with memos of one
// to six blocks, dates, auto-increment numbers 0 .. 11; the first three are deleted.
class TableRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = dir_ / "news.mti";
    TableSchema s;
    s.blob_block_size = 64;
    s.fields = {SchemaField("Titel", 'S', 21), SchemaField("Text", 'M'), SchemaField("Nr", 'I'),
                SchemaField("Date", 'D'), SchemaField("Id", 'A')};
    s.indexes = {{"Primary", {"Titel"}, 1}, {"ByDate", {"Date"}, 2}};
    CreateTable(name_, s);
    TMiniTable t;
    t.SetTableName(name_);
    t.Open();
    for (int i = 0; i < 12; ++i) {
      t.Append();
      t.FieldByName("Titel").SetAsString("Game " + std::to_string(10 + i));
      // Record i holds 30 + 20 * i copies of one letter, e.g. record 3 holds 90 'd's, so later
      // records need longer blob chains. Nr cycles 0 .. 3 and Date cycles 38000 .. 38004.
      t.FieldByName("Text").SetAsString(std::string(size_t(30 + 20 * i), char('a' + i)));
      t.FieldByName("Nr").SetAsInteger(i % 4);
      t.FieldByName("Date").SetAsDateTime(38000 + i % 5);
      t.Post();
    }
    // Each pass deletes whatever record First now reaches, leaving nine live records in twelve
    // slots.
    for (int i = 0; i < 3; ++i) {
      t.First();
      t.Delete();
    }
    t.Close();
    // rows_ and good_ are taken after Close, so they hold the finished files that Restore writes
    // back and every expectation starts from.
    def_ = ParseDefinition(ReadBytes(name_));
    rows_ = ReadRows(name_);
    for (const std::string& path : Family()) good_[path] = ReadBytes(path);
  }

  // The seven files in a fixed order. Snapshot and Restore cover exactly these, so a change to any
  // other file would go unseen.
  std::vector<std::string> Family() const {
    TableFiles f(name_);
    return {f.Definition(),      f.Data(),        f.Blob(),           f.IndexPages(0),
            f.IndexDirectory(0), f.IndexPages(1), f.IndexDirectory(1)};
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> bytes;
    for (const std::string& path : Family()) bytes[path] = ReadBytes(path);
    return bytes;
  }
  void Restore() {
    for (const auto& [path, bytes] : good_) WriteBytes(path, bytes);
  }

  // "Game 10" + r is record r.
  int64_t At(int record, int field = -1) const {
    // Byte offset in the data file of a record, or of one of its fields; field -1 gives the record
    // start. E.g. At(9, 0) is nine record sizes plus the title's offset.
    return int64_t(record) * def_.record_size + (field < 0 ? 0 : def_.fields[size_t(field)].offset);
  }
  int32_t MemoOf(int record) const {
    // Reads the memo field from the saved, undamaged data bytes. ChainOf uses this value as the
    // byte offset of the first blob block.
    return I32At(good_.at(TableFiles(name_).Data()), size_t(At(record, 1)));
  }
  std::vector<int32_t> ChainOf(int record) const {
    const std::string& blob = good_.at(TableFiles(name_).Blob());
    std::vector<int32_t> chain;
    // The first four bytes of each block give the next block's offset, and -1 ends the chain.
    // ChainOf(10)[2] is therefore the third block of "Game 20". The walk reads good_, so it still
    // gives the intact chain after a patch.
    for (int32_t b = MemoOf(record); b != -1; b = I32At(blob, size_t(b))) chain.push_back(b);
    return chain;
  }

  ScratchFolder dir_;
  std::string name_;
  TableDefinition def_;
  Rows rows_;
  std::map<std::string, std::string> good_;
};

TEST_F(TableRebuildTest, SavesEveryRecordTheDamageLeftAlone) {
  TableFiles files(name_);
  // Read from the undamaged first index file. The first case writes this record number into that
  // same record's link, so the chain loops back on itself.
  const int32_t first_free = I32At(good_[files.IndexPages(0)], 4096 + 4);
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> lost;                                 // titles of lost records
    std::vector<std::pair<std::string, std::string>> lost_values;  // title, field
    // Set false for the date that is not a number, which CheckTable is not expected to report; the
    // rebuild must still drop that value.
    bool check_sees_it = true;
  } cases[] = {
      {"free chain loop", [&] { PatchI32(files.Data(), At(first_free) + 4, first_free); }, {}, {}},
      {"free chain names a live record",
       [&] { PatchI32(files.IndexPages(0), 4096 + 4, 5); },
       {},
       {}},
      {"page count out of range", [&] { PatchI32(files.IndexPages(0), 2 * 4096, 9999); }, {}, {}},
      {"directory disagrees with its page",
       [&] { PatchI32(files.IndexDirectory(1), 4096 + 4, 7); },
       {},
       {}},
      {"blob chain loop",
       [&] { PatchI32(files.Blob(), ChainOf(10)[2], ChainOf(10)[1]); },
       {},
       {{"Game 20", "Text"}}},
      {"blob chain of a foreign owner",
       [&] { PatchI32(files.Blob(), MemoOf(7) + 12, 8); },
       {},
       {{"Game 17", "Text"}}},
      {"blob chain shorter than its length",
       [&] { PatchI32(files.Blob(), ChainOf(9)[4] + 8, 3); },
       {},
       {{"Game 19", "Text"}}},
      {"truncated data file",
       [&] { WriteBytes(files.Data(), good_[files.Data()].substr(0, size_t(At(11) + 7))); },
       {"Game 21"},
       {}},
      {"data file cut at a record boundary",
       [&] { WriteBytes(files.Data(), good_[files.Data()].substr(0, size_t(At(10)))); },
       {"Game 20", "Game 21"},
       {}},
      {"damaged status byte", [&] { PatchByte(files.Data(), At(4) + 2, 9); }, {"Game 14"}, {}},
      {"repeated primary key",
       [&] {
         // Copies four bytes of record 3's title into record 9's title at the same spot, so record
         // 9 repeats an earlier primary key. The later record, "Game 19", is the one lost.
         PatchI32(files.Data(), At(9, 0) + 5, I32At(good_[files.Data()], size_t(At(3, 0) + 5)));
       },
       {"Game 19"},
       {}},
      {"date that is not a number",
       [&] { PatchI32(files.Data(), At(6, 3) + 4, 0x7FF80000); },
       {},
       {{"Game 16", "Date"}},
       false},
  };
  // Gives each case its own output folder, out0, out1 and so on, because a rebuild refuses a
  // folder that already holds the table's files.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    c.damage();
    if (c.check_sees_it) {
      EXPECT_FALSE(CheckTable(name_).empty());
    }
    auto damaged = Snapshot();
    RebuildReport report = RebuildTable(name_, dir_ / "out" + std::to_string(n++));
    // Every byte of all seven damaged files must equal the snapshot taken just before the rebuild.
    EXPECT_EQ(Snapshot(), damaged);
    EXPECT_EQ(CheckTable(report.table), std::vector<std::string>{});

    // The field index is FindField minus one because Row leaves out the title. For example "Date",
    // field 3, lands at Row position 2.
    Rows expected = rows_;
    for (const std::string& title : c.lost) expected.erase(title);
    for (const auto& [title, field] : c.lost_values)
      expected[title][size_t(def_.FindField(field) - 1)] = "<null>";
    EXPECT_EQ(ReadRows(report.table), expected);

    ASSERT_EQ(report.records_lost.size(), c.lost.size());
    for (size_t i = 0; i < c.lost.size(); ++i)
      EXPECT_EQ(report.records_lost[i].record, std::stoi(c.lost[i].substr(5)) - 10);
    ASSERT_EQ(report.values_lost.size(), c.lost_values.size());
    for (size_t i = 0; i < c.lost_values.size(); ++i) {
      EXPECT_EQ(report.values_lost[i].record, std::stoi(c.lost_values[i].first.substr(5)) - 10);
      EXPECT_EQ(report.values_lost[i].field_name, c.lost_values[i].second);
      EXPECT_FALSE(report.values_lost[i].reason.empty());
    }
    // Every live record has a memo, so blob values saved are the saved records minus the lost
    // "Text" values. The blob chain loop case keeps nine records but only eight memos.
    int32_t memos_lost = int32_t(std::count_if(c.lost_values.begin(), c.lost_values.end(),
                                               [](const auto& v) { return v.second == "Text"; }));
    EXPECT_EQ(report.records_saved, int32_t(expected.size()));
    EXPECT_EQ(report.blob_values_saved, int32_t(expected.size()) - memos_lost);
    // The fixture handed out numbers 0 .. 11, so 12 is expected whatever the damage, even when
    // records 10 and 11 are cut away.
    EXPECT_EQ(report.next_auto_inc, 12);
  }
}

TEST_F(TableRebuildTest, NewHeaderNumbersAboveEveryRecordAndKeepsTheReservedWord) {
  TableFiles files(name_);
  // Values start after one status byte per field, so offset 4 is the status byte of Id, the fifth
  // field.
  PatchByte(files.Data(), At(5) + 4, 0);       // "Game 15" loses its number
  PatchI32(files.IndexPages(0), 4096 + 8, 3);  // a stored next value below the numbers found
  PatchI32(files.IndexPages(0), 4096 + 16, 77);
  // An empty folder sends the output to news.rebuilt beside the table.
  RebuildReport report = RebuildTable(name_, "");
  EXPECT_EQ(report.table, dir_ / "news.rebuilt/news.mti");
  // The word at this header offset must be carried into the new table as it was, here 77.
  EXPECT_EQ(I32At(ReadBytes(TableFiles(report.table).IndexPages(0)), 4096 + 16), 77);
  ASSERT_EQ(report.renumbered.size(), 1u);
  EXPECT_EQ(report.renumbered[0].record, 5);
  // The numbers found run up to 11, so the unnumbered record gets 12 and the next value becomes
  // 13. The stored value of 3 is ignored.
  EXPECT_EQ(report.next_auto_inc, 13);
  Rows rows = ReadRows(report.table);
  // Row position 3 is field 4, Id.
  EXPECT_EQ(rows["Game 15"][3], "12");
  EXPECT_EQ(rows["Game 21"][3], "11");

  TMiniTable t;
  t.SetTableName(report.table);
  t.Open();
  t.Append();
  t.FieldByName("Titel").SetAsString("New");
  t.Post();
  // Appending tests the header actually written, not just the report: the new record must take 13.
  EXPECT_EQ(t.FieldByName("Id").AsInteger(), 13);
  t.Close();

  // A second rebuild beside the table takes the next free folder name.
  EXPECT_EQ(RebuildTable(name_, "").table, dir_ / "news.rebuilt2/news.mti");
}

// Each case either damages the family or names a folder that already holds it. The error text must
// contain the case's message, the family's bytes must be unchanged, and no default folder may
// appear.
TEST_F(TableRebuildTest, StopsWithoutWritingWhenItCannotRebuild) {
  TableFiles files(name_);
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string folder;
    const char* message;
  } cases[] = {
      {"definition cut short", [&] { WriteBytes(name_, good_[name_].substr(0, 700)); }, "",
       "the definition file cannot be read"},
      {"memo as a key field", [&] { PatchI32(name_, 6 * 520 + 324, 1); }, "", "cannot be compared"},
      {"overlapping fields", [&] { PatchI32(name_, 3 * 520 + 324, 28); }, "", "overlap"},
      {"no data file", [&] { std::filesystem::remove(files.Data()); }, "", "cannot be opened"},
      {"folder holding the table", [] {}, dir_ / "", "already exists"},
      {"no definition file", [&] { std::filesystem::remove(name_); }, "", "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    c.damage();
    auto before = Snapshot();
    try {
      RebuildTable(name_, c.folder);
      // Reached only when RebuildTable returns instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(), before);
    // Only the default folder is checked; the "folder holding the table" case names dir_ itself,
    // which exists already.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "news.rebuilt"));
  }
}

}  // namespace
}  // namespace hintarium::mti
