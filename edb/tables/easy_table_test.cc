/*
 * Tests TEasyTable against the shared dataset contract and against its own behaviour. Tables are
 * created through the dataset in a scratch database, filled with AppendRow or Fill, then searched,
 * filtered, linked and edited. Each test checks positions, field values and exact error messages.
 * Most tests use the "cheat" table, and the search fixture adds two indexes and five rows.
 */
#include "edb/tables/easy_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/dataset_contract_test_support.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using table_test::MessageOf;
using table_test::ScratchDatabase;

// A table dataset on the scratch database.
std::unique_ptr<TEasyTable> TableOn(ScratchDatabase& db, const std::string& name) {
  // A new, closed table dataset on the scratch database; callers open it.
  auto table = std::make_unique<TEasyTable>();
  table->SetDatabaseName(db.database.DatabaseName());
  table->SetTableName(name);
  return table;
}

// Creates `name` through the dataset from field and index definitions.
void Create(ScratchDatabase& db, const std::string& name, std::vector<TFieldDefinition> fields,
            std::vector<TIndexDefinition> indexes = {}) {
  // The creating dataset is dropped when done, so the table is closed again for later opens.
  auto table = TableOn(db, name);
  table->FieldDefs = std::move(fields);
  table->IndexDefs = std::move(indexes);
  table->CreateTable();
}

// One append with the named fields set, then posted; unnamed fields are not set.
void AppendRow(Dataset& ds, const std::vector<std::pair<std::string, Value>>& values) {
  ds.Append();
  for (const auto& [name, value] : values) ds.FieldByName(name).SetValue(value);
  ds.Post();
}

// Each Make creates a fresh table (contract1, contract2 and so on), so contract cases share no
// rows, and returns it filled but closed.
struct EdbContractFactory {
  std::unique_ptr<Dataset> Make(const std::vector<ContractRecord>& records) {
    const std::string name = "contract" + std::to_string(++made);
    Create(db, name,
           {{"Titel", eftString, 80, false},
            {"Flag", eftInteger, 0, false},
            {"Date", eftDateTime, 0, false}});
    auto table = TableOn(db, name);
    table->Open();
    for (const ContractRecord& r : records) {
      AppendRow(*table, {{"Titel", Value::Text(r.titel)},
                         {"Flag", Value::Integer(r.flag)},
                         {"Date", Value::DateTime(r.date)}});
    }
    table->Close();
    return table;
  }
  ScratchDatabase db;
  int made = 0;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(EasyTable, DatasetContractTest,
                               ::testing::Types<EdbContractFactory>);

namespace {

// The "cheat" table of the bases: Titel, System, Flag, Text (memo); optionally a title index.
class EasyTableTest : public ::testing::Test {
 protected:
  void MakeCheat(std::vector<TIndexDefinition> indexes = {}) {
    Create(db_, "cheat",
           {{"Titel", eftString, 80, false},
            {"System", eftString, 20, false},
            {"Flag", eftInteger, 0, false},
            {"Text", eftMemo, 0, false}},
           std::move(indexes));
  }
  std::unique_ptr<TEasyTable> OpenCheat() {
    auto table = TableOn(db_, "cheat");
    table->Open();
    return table;
  }
  void Fill(TEasyTable& t, const std::vector<std::tuple<std::string, std::string, int>>& rows) {
    for (const auto& [titel, system, flag] : rows) {
      AppendRow(t, {{"Titel", Value::Text(titel)},
                    {"System", Value::Text(system)},
                    {"Flag", Value::Integer(flag)}});
    }
  }
  // Reads the bookmark's first two bytes, low byte first, as the record ID; the IDs in these tests
  // stay below 65536.
  int32_t RecordIdOfCurrent(TEasyTable& t) {
    std::string bookmark = t.GetBookmark();
    return static_cast<int32_t>(static_cast<uint8_t>(bookmark[0]) |
                                static_cast<uint8_t>(bookmark[1]) << 8);
  }

  ScratchDatabase db_;
};

const TIndexDefinition kTitleIndex{"ByTitle", "Titel", "", "", 0};
// The same title index with the unique option bit, so a second equal title is a key violation.
const TIndexDefinition kUniqueTitle{"UniqueTitle", "Titel", "", "", kEdbIndexUnique};

TEST_F(EasyTableTest, PropertiesAndDefinitionsOfAnOpenTable) {
  MakeCheat({kTitleIndex});
  TEasyTable table;
  EXPECT_EQ(table.CurrentVersion(), "6.03 ");
  EXPECT_EQ(table.BLOBBlockSize(), 512);
  EXPECT_TRUE(table.CacheEnabled());
  EXPECT_FALSE(table.AutoIndexes());
  auto t = OpenCheat();
  ASSERT_EQ(t->FieldDefs.size(), 4u);
  EXPECT_EQ(t->FieldDefs[0].Size, 80);
  EXPECT_EQ(t->FieldAt(3).Kind(), FieldKind::Memo);
  // Two entries although one index was defined: entry 0 is the table's own index and ByTitle
  // follows.
  ASSERT_EQ(t->IndexDefs.size(), 2u);
  EXPECT_EQ(t->IndexDefs[1].Name, "ByTitle");
  EXPECT_EQ(t->IndexDefs[1].Fields, "Titel");
  t->Close();
  t->SetIndexName("Nope");
  EXPECT_EQ(MessageOf([&] { t->Open(); }), "TEasyDataSet.InternalOpen - Invalid index name 'Nope'");
  // A failed Open leaves the dataset closed.
  EXPECT_FALSE(t->Active());
  t->SetIndexFieldNames("System");
  EXPECT_EQ(MessageOf([&] { t->Open(); }),
            "TEasyDataSet.InternalOpen - Invalid index field names 'System'");
  // Field names match without regard to case, so this selects ByTitle.
  t->SetIndexFieldNames("titel");
  t->Open();
  EXPECT_EQ(t->CurrentIndex(), 1);
  EXPECT_EQ(MessageOf([&] { t->SetIndexName("Nope"); }),
            "Error in TEasyDataSet.OpenIndex - index \"Nope\" not found!");
  EXPECT_EQ(MessageOf([&] { t->AddIndex("BySys", "Nope", 0); }),
            ETblException(1067, {"Nope"}).what());
  t->AddIndex("BySystem", "System", 0);
  EXPECT_EQ(t->IndexDefs.size(), 3u);
  t->SetIndexFieldNames("System");
  EXPECT_EQ(t->CurrentIndex(), 2);
  t->DeleteIndex("ByTitle");
  EXPECT_EQ(t->CurrentIndex(), 1);  // still BySystem
  EXPECT_EQ(t->IndexDefs.size(), 2u);
}

TEST_F(EasyTableTest, LocateEdgeCases) {
  MakeCheat();
  auto t = OpenCheat();
  Fill(*t, {{"Abc", "PC", 1}, {"Quest", "PS2", 2}, {"Quest", "PC", 3}, {"", "GBA", 4}});
  const unsigned ci_partial = kLocateCaseInsensitive | kLocatePartialKey;
  struct Case {
    std::string fields;
    std::vector<Value> values;
    unsigned options;
    int flag;  // of the record found; 0: not found
  } cases[] = {
      {"titel", {Value::Text("Abc")}, 0, 1},  // names without regard to case
      {"titel;system", {Value::Text("Quest"), Value::Text("PC")}, 0, 3},
      {"titel;system", {Value::Text("Quest"), Value::Text("GBA")}, 0, 0},
      {"Titel", {Value::Text("")}, 0, 4},       // the empty string finds the NULL title
      {"Titel", {Value::Text("Quest")}, 0, 2},  // two with one title: the lower RecordID
      {"Titel", {Value::Text("Ab")}, 0, 0},
      {"Titel", {Value::Text("Ab")}, kLocatePartialKey, 1},
      {"Titel", {Value::Text("aB")}, ci_partial, 1},
      {"Titel", {Value()}, 0, 0},  // a Null value finds nothing
      {"Flag", {Value::Integer(3)}, 0, 3},
      {"Flag", {Value::Text("4")}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields + " " + (c.values[0].AsText()));
    // Each case starts from the last record, flag 4, so a failed Locate shows as the position
    // still at flag 4.
    t->Last();
    EXPECT_EQ(t->Locate(c.fields, c.values, c.options), c.flag != 0);
    EXPECT_EQ(t->FieldByName("Flag").AsInteger(), c.flag != 0 ? c.flag : 4);
  }
  EXPECT_EQ(MessageOf([&] {
              t->Locate("Titel;Nope", {Value::Text("a"), Value::Text("b")}, 0);
            }),
            "Error in TEasyDataManager.InternalGetFieldNo - field \"Nope\" not found!");
  EXPECT_EQ(MessageOf([&] { t->Locate("Titel", {Value::Bytes("x")}, 0); }),
            "TEasyDataset.PrepareAndLocate - Unsupported variant type 8209");
}

TEST_F(EasyTableTest, LocateConvertsEveryValueKindToText) {
  Create(db_, "kinds",
         {{"When", eftDateTime, 0, false},
          {"Day", eftDate, 0, false},
          {"Ok", eftBoolean, 0, false},
          {"Price", eftFloat, 0, false},
          {"Big", eftLargeint, 0, false}});
  auto t = TableOn(db_, "kinds");
  t->Open();
  // Row 2 holds every searched value, one per field kind; 1 << 40 needs more than 32 bits.
  t->AppendRecord({Value::DateTime(38961.75), Value::DateTime(38961), Value::Boolean(false),
                   Value::Float(1.5), Value::Integer(1)});
  t->AppendRecord({Value::DateTime(38962.125), Value::DateTime(38962), Value::Boolean(true),
                   Value::Float(2.25), Value::Integer(int64_t{1} << 40)});
  struct Case {
    std::string field;
    Value value;
  } cases[] = {{"When", Value::DateTime(38962.125)},
               {"Day", Value::DateTime(38962)},
               {"Ok", Value::Boolean(true)},
               {"Price", Value::Float(2.25)},
               {"Big", Value::Integer(int64_t{1} << 40)},
               {"AutoInc", Value::Integer(2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    t->First();
    if (c.field == "AutoInc") {
      // The searched field name is taken from index 0's definition.
      EXPECT_TRUE(t->Locate(t->IndexDefs[0].Fields, {c.value}, 0));
    } else {
      EXPECT_TRUE(t->Locate(c.field, {c.value}, 0));
    }
    EXPECT_EQ(t->RecNo(), 2);
  }
  // A value no row holds finds nothing.
  EXPECT_FALSE(t->Locate("When", {Value::DateTime(38962.5)}, 0));
}

TEST_F(EasyTableTest, LocateThroughIndexesKeepsTheOrderRules) {
  MakeCheat({kTitleIndex, {"BySystem", "System", "", "", 0}});
  auto t = OpenCheat();
  Fill(*t, {{"Quest", "PC", 1}, {"Abc", "PC", 2}, {"Quest", "PC", 3}});
  // 40 more "PC" rows make the system condition match far more records than the title condition.
  for (int i = 0; i < 40; ++i) Fill(*t, {{"Other" + std::to_string(i), "PC", 100 + i}});
  // Through the title index: still the lower RecordID among equal titles.
  EXPECT_TRUE(t->Locate("Titel", {Value::Text("Quest")}, 0));
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 1);
  // Two conditions, the title the selective one; the system one matches every record.
  EXPECT_TRUE(t->Locate("System;Titel", {Value::Text("PC"), Value::Text("Abc")}, 0));
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 2);
  // More than 9 candidates: the first of the visible list.
  t->SetIndexName("ByTitle");
  EXPECT_TRUE(t->Locate("System", {Value::Text("PC")}, 0));
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "Abc");
  // In title order Abc sorts before every Other and Quest title, hence position 1.
  EXPECT_EQ(t->RecNo(), 1);
  // A case-insensitive search can't use the case-sensitive index and scans the list: the
  // first "Quest" in the title order.
  EXPECT_TRUE(t->Locate("Titel", {Value::Text("QUEST")}, kLocateCaseInsensitive));
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "Quest");
  const int found = t->RecNo();
  t->Prior();
  EXPECT_NE(t->FieldByName("Titel").AsString(), "Quest");
  // The record just before the found one is no "Quest", so the scan found the first of them.
  EXPECT_EQ(t->RecNo(), found - 1);
}

TEST_F(EasyTableTest, LookupReturnsValuesWithoutMoving) {
  MakeCheat();
  auto t = OpenCheat();
  Fill(*t, {{"Abc", "PC", 1}, {"Quest", "PS2", 2}});
  t->First();
  EXPECT_EQ(t->Lookup("Titel", {Value::Text("Quest")}, "Flag"), Value::Integer(2));
  EXPECT_EQ(t->LookupValues("titel", {Value::Text("Quest")}, "System;Flag"),
            (std::vector<Value>{Value::Text("PS2"), Value::Integer(2)}));
  EXPECT_TRUE(t->Lookup("Titel", {Value::Text("quest")}, "Flag").IsNull());  // case counts
  EXPECT_TRUE(t->Lookup("Titel", {Value::Text("Missing")}, "Flag").IsNull());
  // The lookups left the current record where it was.
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "Abc");
  EXPECT_EQ(t->RecNo(), 1);
}

TEST_F(EasyTableTest, TwoDatasetsOnOneTableSeeEachOthersPosts) {
  MakeCheat();
  auto a = OpenCheat();
  auto b = OpenCheat();
  Fill(*a, {{"Abc", "PC", 1}});
  // Both datasets share the table's data, so each sees the other's posts, edits and deletes
  // without reopening.
  EXPECT_EQ(b->RecordCount(), 1);
  b->First();
  b->Edit();
  b->FieldByName("Flag").SetAsInteger(7);
  b->Post();
  Fill(*b, {{"Bcd", "PC", 2}});
  EXPECT_EQ(a->RecordCount(), 2);
  a->First();
  EXPECT_EQ(a->FieldByName("Flag").AsInteger(), 7);
  a->Delete();
  EXPECT_EQ(b->RecordCount(), 1);
  b->First();
  EXPECT_EQ(b->FieldByName("Titel").AsString(), "Bcd");
}

TEST_F(EasyTableTest, KeyViolationLeavesTheInsertAndWritesNothing) {
  MakeCheat({kUniqueTitle});
  auto t = OpenCheat();
  Fill(*t, {{"Abc", "PC", 1}});
  t->Append();
  t->FieldByName("Titel").SetAsString("Abc");
  t->FieldByName("Flag").SetAsInteger(2);
  EXPECT_EQ(MessageOf([&] { t->Post(); }),
            "TEasyDataSet.InternalPost - key violation.\r\nTable name = \"cheat\".\r\n"
            "Unique index name = \"UniqueTitle\".");
  // After the failed post the dataset stays in Insert with its typed values, and nothing was
  // written.
  EXPECT_EQ(t->State(), DatasetState::Insert);
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 2);
  EXPECT_EQ(t->RecordCount(), 1);
  t->FieldByName("Titel").SetAsString("Abd");
  t->Post();  // usable after the error
  EXPECT_EQ(t->RecordCount(), 2);
  // Editing a record onto another's key fails too; its own key does not.
  t->Edit();
  t->FieldByName("Titel").SetAsString("Abc");
  EXPECT_NE(MessageOf([&] { t->Post(); }), "");
  t->FieldByName("Titel").SetAsString("Abd");
  t->Post();
  // Adding a record in one step: the same checks under its own name.
  EXPECT_EQ(MessageOf([&] {
              // AppendRecord takes values in field order; its key violation names
              // InternalAddRecord and leaves the dataset browsing.
              t->AppendRecord({Value::Text("Abc"), Value::Text("PC")});
            }),
            "TEasyDataSet.InternalAddRecord - key violation.\r\nTable name = \"cheat\".\r\n"
            "Unique index name = \"UniqueTitle\".");
  EXPECT_EQ(t->State(), DatasetState::Browse);
  // Values in field order: Titel, System, Flag, Text.
  t->AppendRecord({Value::Text("Xyz"), Value::Text("PC"), Value::Integer(4), Value::Text("memo")});
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "Xyz");
  EXPECT_EQ(t->FieldByName("Text").AsString(), "memo");
  t->Close();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(EasyTableTest, ReadOnlyRequiredAndStateErrors) {
  Create(db_, "req", {{"Titel", eftString, 20, true}, {"Flag", eftInteger, 0, false}});
  auto t = TableOn(db_, "req");
  t->Open();
  // Writing a field while browsing raises 1085.
  EXPECT_EQ(MessageOf([&] { t->FieldByName("Flag").SetAsInteger(1); }), ETblException(1085).what());
  t->Append();
  t->FieldByName("Flag").SetAsInteger(1);
  EXPECT_EQ(MessageOf([&] { t->Post(); }), "Field 'Titel' must have a value");
  t->FieldByName("Titel").SetAsString("x");
  t->Post();
  t->SetReadOnly(true);
  // Changing ReadOnly closes the dataset.
  EXPECT_FALSE(t->Active());
  t->Open();
  t->Edit();
  t->FieldByName("Flag").SetAsInteger(5);
  EXPECT_EQ(MessageOf([&] { t->Post(); }),
            "Error in TEasyDataSet.InternalPost - table is read only.");
  t->Cancel();
  EXPECT_EQ(MessageOf([&] { t->Delete(); }),
            "Error in TEasyDataSet.InternalDelete - table is read only.");
  // The refused delete leaves the record in place.
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 1);
  t->Close();
  EXPECT_EQ(MessageOf([&] { t->RecordCount(); }),
            "Error in TEasyDataSet.GetRecordCount - no table was opened.");
}

TEST_F(EasyTableTest, RecNoNullsAutoIncAndDelete) {
  MakeCheat();
  auto t = OpenCheat();
  for (int i = 1; i <= 10; ++i) Fill(*t, {{"T" + std::to_string(i), "PC", i}});
  t->Last();
  EXPECT_EQ(t->RecNo(), 10);
  t->SetRecNo(11);
  // A record number past the end does not move the position.
  EXPECT_EQ(t->RecNo(), 10);
  t->SetRecNo(3);
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 3);
  EXPECT_EQ(RecordIdOfCurrent(*t), 3);
  std::string mark = t->GetBookmark();
  t->Edit();
  t->FieldByName("System").SetAsString("");
  t->Post();
  // An empty string is stored as NULL.
  EXPECT_TRUE(t->FieldByName("System").IsNull());
  t->First();
  t->GotoBookmark(mark);
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 3);
  t->Delete();
  // The deleted record's bookmark is no longer valid.
  EXPECT_FALSE(t->BookmarkValid(mark));
  EXPECT_EQ(t->RecordCount(), 9);
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 4);  // the next record takes the place
  t->Append();
  EXPECT_EQ(t->RecNo(), 10);
  t->FieldByName("Titel").SetAsString("Last");
  t->Post();
  t->Last();
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "Last");
  // The new record takes the next ID after the highest, 11, not the freed 3.
  EXPECT_EQ(RecordIdOfCurrent(*t), 11);

  Create(db_, "one", {{"Titel", eftString, 20, false}});
  auto one = TableOn(db_, "one");
  one->Open();
  AppendRow(*one, {{"Titel", Value::Text("only")}});
  one->Delete();
  // Deleting the only record leaves RecNo 0 and Eof; a second delete raises an error.
  EXPECT_EQ(one->RecNo(), 0);
  EXPECT_TRUE(one->Eof());
  EXPECT_EQ(MessageOf([&] { one->Delete(); }),
            "Error in TEasyDataSet.InternalDelete - no records in table.");
}

TEST_F(EasyTableTest, MemoLongerThanABlockSurvivesReopen) {
  MakeCheat();
  std::string text;
  // 300 lines make a memo far longer than the 512-byte blob block.
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  {
    auto t = OpenCheat();
    t->Append();
    t->FieldByName("Titel").SetAsString("Long");
    t->FieldByName("Text").SetAsString(text);
    t->Post();
    t->Append();
    t->FieldByName("Titel").SetAsString("Stream");
    {
      auto stream = t->CreateBlobStream(static_cast<TEasyField&>(t->FieldByName("Text")),
                                        TBlobStreamMode::bmWrite);
      // The stream is closed by its scope before Post.
      stream->Write("abc", 3);
    }
    t->Post();
    t->Append();
    t->FieldByName("Titel").SetAsString("Dropped");
    t->FieldByName("Text").SetAsString("never");
    t->Cancel();
  }
  auto t = OpenCheat();
  // The cancelled append and its memo left no record behind.
  EXPECT_EQ(t->RecordCount(), 2);
  ASSERT_TRUE(t->Locate("Titel", {Value::Text("Long")}, 0));
  EXPECT_EQ(t->FieldByName("Text").AsString(), text);
  t->Next();
  EXPECT_EQ(t->FieldByName("Text").AsString(), "abc");
}

TEST_F(EasyTableTest, TableOperationsOnClosedTables) {
  MakeCheat();
  auto t = OpenCheat();
  Fill(*t, {{"Abc", "PC", 1}});
  auto other = TableOn(db_, "cheat");
  // Another open dataset on the table makes the closed dataset's table operations report busy.
  EXPECT_EQ(MessageOf([&] { other->DeleteTable(); }),
            "TEasyDataSet.InternalDeleteTable - Table is busy, table cheat");
  EXPECT_EQ(MessageOf([&] { t->DeleteTable(); }),
            "Error in TEasyDataset.InternalDeleteTable - table is opened.");
  EXPECT_TRUE(t->Exists());
  t->Close();
  other->RenameTable("walk");
  EXPECT_EQ(other->TableName(), "walk");
  // After the rename the old name no longer exists.
  EXPECT_FALSE(t->Exists());
  other->Open();
  EXPECT_EQ(other->RecordCount(), 1);
  other->Close();
  other->DeleteTable();
  EXPECT_FALSE(other->Exists());
}

TEST_F(EasyTableTest, ClosingTheDatabaseClosesItsDatasets) {
  MakeCheat();
  auto t = OpenCheat();
  Fill(*t, {{"Abc", "PC", 1}});
  t->Edit();
  t->FieldByName("Flag").SetAsInteger(9);
  db_.database.Close();
  EXPECT_FALSE(t->Active());
  db_.database.Open();
  t->Open();
  // Closing the database closed the dataset and dropped the unposted edit.
  EXPECT_EQ(t->FieldByName("Flag").AsInteger(), 1);
}

TEST_F(EasyTableTest, FilterDecidesTheVisibleList) {
  MakeCheat();
  auto t = OpenCheat();
  Fill(*t, {{"A", "PC", 1}, {"B", "PC", 2}, {"C", "PC", 2}});
  t->SetFilter("Flag = 2");
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "B");
  // Locate searches only visible records.
  EXPECT_FALSE(t->Locate("Titel", {Value::Text("A")}, 0));  // not visible
  Fill(*t, {{"D", "PC", 1}, {"E", "PC", 2}});
  // New posts that pass the filter join the visible list.
  EXPECT_EQ(t->RecordCount(), 3);
  t->OnFilterRecord = [](TEasyDataset& ds) { return ds.FieldByName("Titel").AsString() != "C"; };
  t->First();
  t->Next();
  // OnFilterRecord hides C, so Next from B skips to E.
  EXPECT_EQ(t->FieldByName("Titel").AsString(), "E");
  // A filter that does not parse raises and leaves the dataset open.
  EXPECT_EQ(MessageOf([&] { t->SetFilter("Flag"); }), "Operator expected, but \"\"  found");
  EXPECT_TRUE(t->Active());
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 5);
}

}  // namespace
}  // namespace hintarium::edb

namespace hintarium::edb {
namespace {

class EasyTableSearchTest : public EasyTableTest {
 protected:
  void SetUp() override {
    MakeCheat({kTitleIndex, {"BySystem", "System;Titel", "", "", 0}});
    t_ = OpenCheat();
    Fill(*t_,
         {{"Abc", "PC", 2}, {"Bcd", "PC", 2}, {"", "PS2", 2}, {"Ab", "PS2", 1}, {"Cde", "GBA", 2}});
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (t_->First(); !t_->Eof(); t_->Next()) titles.push_back(t_->FieldByName("Titel").AsString());
    return titles;
  }
  std::unique_ptr<TEasyTable> t_;
};

TEST_F(EasyTableSearchTest, FilterTextThroughTheFilterLanguage) {
  t_->SetFilter("[Flag] = 2 and not (Titel like 'A%')");
  t_->SetFiltered(true);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Bcd", "Cde"}));  // the NULL title neither
  t_->SetFilter("Titel = 'Ab'");
  // Comparison is partial by default, so 'Ab' also matches Abc.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Abc", "Ab"}));  // partial by default
  t_->SetFilterOptions(foNoPartialCompare);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Ab"}));
  EXPECT_EQ(MessageOf([&] { t_->SetFilter("Titel = 'Ab"); }).substr(0, 21),
            "Unterminated string '");
  EXPECT_TRUE(t_->Active());
  t_->SetFiltered(false);
  EXPECT_EQ(t_->RecordCount(), 5);
}

TEST_F(EasyTableSearchTest, FindOperations) {
  t_->SetFilter("System = 'PS2'");
  // Find uses the filter text although Filtered is off; the PS2 rows in index order are the null
  // title, then Ab.
  EXPECT_TRUE(t_->FindFirst());
  EXPECT_EQ(t_->FieldByName("Titel").AsString(), "");
  EXPECT_TRUE(t_->FindNext());
  EXPECT_EQ(t_->FieldByName("Titel").AsString(), "Ab");
  EXPECT_FALSE(t_->FindNext());
  EXPECT_TRUE(t_->FindPrior());
  // FindPrior from Ab returns to the null-title row, flag 2.
  EXPECT_EQ(t_->FieldByName("Flag").AsInteger(), 2);
  EXPECT_TRUE(t_->FindLast());
  EXPECT_EQ(t_->FieldByName("Titel").AsString(), "Ab");
  t_->SetFilter("");
  // With no filter text FindFirst is First.
  EXPECT_TRUE(t_->FindFirst());  // plain moves
  EXPECT_EQ(t_->RecNo(), 1);
}

TEST_F(EasyTableSearchTest, MasterDetailAndRanges) {
  Create(db_, "system", {{"Name", eftString, 20, false}});
  auto master = TableOn(db_, "system");
  master->Open();
  AppendRow(*master, {{"Name", Value::Text("PS2")}});
  AppendRow(*master, {{"Name", Value::Text("O'Neil")}});
  master->First();
  t_->SetIndexName("BySystem");
  t_->SetMasterFields("Name");
  t_->SetMasterSource(master.get());
  EXPECT_EQ(t_->MasterConditionText(), "([System] = 'PS2')");
  // The master's first row is PS2, so the details are the PS2 rows in BySystem order.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"", "Ab"}));
  t_->Append();  // a new detail takes the master's value
  t_->FieldByName("Titel").SetAsString("New");
  t_->Post();
  EXPECT_EQ(t_->FieldByName("System").AsString(), "PS2");
  EXPECT_EQ(t_->RecordCount(), 3);
  master->Next();
  EXPECT_EQ(t_->MasterConditionText(), "([System] = 'O''Neil')");
  // The master's second row has no details.
  EXPECT_EQ(t_->RecordCount(), 0);
  t_->SetMasterSource(nullptr);
  // Removing the master drops the link: all 6 rows, the new one included.
  EXPECT_EQ(t_->RecordCount(), 6);

  t_->SetIndexName("ByTitle");
  t_->SetRange({Value::Text("Ab")}, {Value::Text("Bcd")});
  // The range on ByTitle is inclusive at both ends.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Ab", "Abc", "Bcd"}));
  EXPECT_TRUE(t_->FindKey({Value::Text("Abc")}));
  EXPECT_FALSE(t_->FindKey({Value::Text("Cde")}));  // outside the range
  t_->CancelRange();
  EXPECT_EQ(t_->RecordCount(), 6);
  t_->SetKey();
  // Under SetKey, only fields of the current index take a value.
  EXPECT_EQ(MessageOf([&] { t_->FieldByName("Flag").SetAsInteger(1); }),
            ETblException(1086, {"Flag"}).what());
  t_->FieldByName("Titel").SetAsString("Bcd");
  EXPECT_TRUE(t_->GotoKey());
  EXPECT_EQ(t_->FieldByName("Titel").AsString(), "Bcd");
  EXPECT_EQ(t_->FieldByName("Flag").AsInteger(), 2);
  t_->FindNearest({Value::Text("Bz")});
  // The nearest key at or above "Bz" is Cde.
  EXPECT_EQ(t_->FieldByName("Titel").AsString(), "Cde");
}

TEST_F(EasyTableSearchTest, MasterValueMatchesDetailsExactly) {
  Fill(*t_, {{"Ps", "PS", 1}});
  Create(db_, "system", {{"Name", eftString, 20, false}});
  auto master = TableOn(db_, "system");
  master->Open();
  AppendRow(*master, {{"Name", Value::Text("PS")}});
  master->First();
  t_->SetIndexName("BySystem");
  t_->SetMasterFields("Name");
  t_->SetMasterSource(master.get());
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Ps"}));  // not the "PS2" details
  t_->SetMasterSource(nullptr);
}

TEST_F(EasyTableTest, FloatMasterValuesLinkWithoutAnExponent) {
  Create(db_, "prices", {{"Price", eftFloat, 0, false}});
  Create(db_, "offers", {{"Price", eftFloat, 0, false}, {"Titel", eftString, 20, false}},
         {{"ByPrice", "Price", "", "", 0}});
  auto master = TableOn(db_, "prices");
  master->Open();
  auto detail = TableOn(db_, "offers");
  detail->Open();
  // Values needing many fixed digits, values differing only far right of the point, and 0.1 + 0.2
  // beside 0.3, which are distinct doubles, so each must match only its own detail.
  const double values[] = {1e-7, 2e-7, 123456789.5, 123456789.25, 0.1 + 0.2, 0.3, -4.5e-300};
  for (double v : values) {
    AppendRow(*master, {{"Price", Value::Float(v)}});
    AppendRow(*detail,
              {{"Price", Value::Float(v)}, {"Titel", Value::Text(Value::Float(v).AsText())}});
  }
  detail->SetIndexName("ByPrice");
  detail->SetMasterFields("Price");
  detail->SetMasterSource(master.get());
  for (master->First(); !master->Eof(); master->Next()) {
    const double v = master->FieldByName("Price").AsFloat();
    SCOPED_TRACE(detail->MasterConditionText());
    const std::string text = detail->MasterConditionText();
    // No exponent may appear after the '='.
    EXPECT_EQ(text.find_first_of("eE", text.find('=')), std::string::npos);
    ASSERT_EQ(detail->RecordCount(), 1);
    detail->First();
    EXPECT_EQ(detail->FieldByName("Price").AsFloat(), v);
  }
  master->First();
  // The first master value, 1e-7, written out in fixed notation.
  EXPECT_EQ(detail->MasterConditionText(), "([Price] = 0.0000001)");
  detail->SetMasterSource(nullptr);
}

// Search values beyond a Smallint's or Word's range neither wrap nor match any stored value.
TEST_F(EasyTableTest, OutOfRangeIntegerSearchValuesDoNotWrap) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "scanned");
    const std::string name = indexed ? "nums_indexed" : "nums";
    std::vector<TIndexDefinition> indexes;
    if (indexed) indexes = {{"ByKlein", "Klein", "", "", 0}, {"ByWort", "Wort", "", "", 0}};
    Create(db_, name,
           {{"Titel", eftString, 10, false},
            {"Klein", eftSmallint, 0, false},
            {"Wort", eftWord, 0, false}},
           indexes);
    auto t = TableOn(db_, name);
    t->Open();
    // 70000 wraps to 4464, -40000 to 25536 and -1 to 65535 in 16 bits.
    const struct {
      const char* titel;
      int klein, wort;
    } rows[] = {{"a", 4464, 4464}, {"b", 25536, 65535}, {"c", -32768, 0}, {"d", 32767, 1}};
    for (const auto& row : rows) {
      AppendRow(*t, {{"Titel", Value::Text(row.titel)},
                     {"Klein", Value::Integer(row.klein)},
                     {"Wort", Value::Integer(row.wort)}});
    }
    AppendRow(*t, {{"Titel", Value::Text("n")}});  // both fields NULL
    auto shown = [&](const std::string& filter) {
      t->SetFilter(filter);
      t->SetFiltered(true);
      std::string titles;
      for (t->First(); !t->Eof(); t->Next()) titles += t->FieldByName("Titel").AsString();
      t->SetFiltered(false);
      std::sort(titles.begin(), titles.end());
      return titles;
    };
    const struct {
      const char* filter;
      const char* titles;
    } cases[] = {
        // NULL sorts below every value, so "n" passes < and <> as ever
        {"Klein = 70000", ""},      {"Klein = -40000", ""},      {"Wort = 70000", ""},
        {"Wort = -1", ""},          {"Klein <> 70000", "abcdn"}, {"Wort <> -1", "abcdn"},
        {"Klein < 70000", "abcdn"}, {"Klein <= 70000", "abcdn"}, {"Klein > 70000", ""},
        {"Klein >= 70000", ""},     {"Klein > -40000", "abcd"},  {"Klein >= -40000", "abcd"},
        {"Klein < -40000", "n"},    {"Klein <= -40000", "n"},    {"Wort < 70000", "abcdn"},
        {"Wort > 70000", ""},       {"Wort > -1", "abcd"},       {"Wort <= -1", "n"},
        {"Klein = 32767", "d"},     {"Wort = 65535", "b"},       {"Klein < 32767", "abcn"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.filter), c.titles) << c.filter;
    for (const auto& [field, value] : std::vector<std::pair<std::string, int>>{
             {"Klein", 70000}, {"Klein", -40000}, {"Wort", 70000}, {"Wort", -1}}) {
      // Out-of-range values are found neither by Locate nor by Lookup, indexed or scanned.
      EXPECT_FALSE(t->Locate(field, {Value::Integer(value)}, 0)) << field << " " << value;
      EXPECT_TRUE(t->Lookup(field, {Value::Integer(value)}, "Titel").IsNull());
    }
    // The stored value 4464 still matches when searched for directly.
    EXPECT_TRUE(t->Locate("Klein", {Value::Integer(4464)}, 0));
    EXPECT_EQ(t->FieldByName("Titel").AsString(), "a");
    EXPECT_TRUE(t->Locate("Klein;Wort", {Value::Integer(25536), Value::Integer(65535)}, 0));
    // A condition with one out-of-range part finds nothing even when the other part matches.
    EXPECT_FALSE(t->Locate("Titel;Wort", {Value::Text("b"), Value::Integer(-1)}, 0));
    t->Close();
  }
}

}  // namespace
}  // namespace hintarium::edb

namespace hintarium::edb {
namespace {

// The program's way: a named database component over a password-protected container file.
TEST(EasyTableContainerTest, TablesOfANamedContainerDatabase) {
  table_test::ScratchDatabase scratch;  // only for its folder
  TEasyDatabase database("Database1");
  database.SetDatabaseName("hintarium");
  database.SetDatabaseFileName(scratch.path + "hintarium.edb");
  database.SetPassword("secret-for-test");
  database.Open();
  {
    TEasyTable table;
    table.SetDatabaseName("hintarium");
    table.SetTableName("update");
    table.FieldDefs = {{"Titel", eftString, 40, false}, {"Text", eftMemo, 0, false}};
    table.CreateTable();
    EXPECT_TRUE(table.Exists());
    table.Open();
    table.AppendRecord({Value::Text("09.2006"), Value::Text("issue")});
    table.Close();
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1);
    // The field name is matched without regard to case.
    EXPECT_EQ(table.FieldByName("text").AsString(), "issue");
  }
  database.Close();
}

}  // namespace
}  // namespace hintarium::edb
