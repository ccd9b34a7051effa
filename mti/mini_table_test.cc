/*
 * Tests TMiniTable against a table created fresh for each test in a scratch folder. SetUp extends
 * the issue schema with a System string field, an auto-increment Id field, an over-long default
 * and a BySystem index, then only sets the name; each test opens the table itself. AddSample
 * appends five records whose insertion order the assertions rely on. The tests cover navigation,
 * field conversions, editing, Locate and Lookup, ranges, bookmarks and blob streams, filters,
 * share modes, a descending index and master-detail links.
 */
#include "mti/mini_table.h"

#include <gtest/gtest.h>

#include "mti/blob_stream.h"
#include "mti/mti_errors.h"
#include "mti/table_check.h"
#include "mti/table_test_support.h"

namespace hintarium::mti {
namespace {

using table_test::SchemaField;

// Counts what the dataset tells its observers.
struct Recorder : DatasetObserver {
  int scrolled = 0, changed = 0, state = 0;
  void DatasetScrolled() override { ++scrolled; }
  void DatasetChanged() override { ++changed; }
  void DatasetStateChanged() override { ++state; }
};

class MiniTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = dir_ / "kons.mti";
    TableSchema s = table_test::IssueSchema();
    s.fields.push_back(SchemaField("System", 'S', 11));
    s.fields.push_back(SchemaField("Id", 'A'));
    // The default is longer than the field can hold; FieldValuesConversionsAndNulls expects it cut
    // to the field size minus one.
    s.fields[3].default_value = "Seite 12345";  // longer than the field
    s.indexes.push_back({"BySystem", {"System", "Titel"}, 0});
    CreateTable(name_, s);
    table_.SetTableName(name_);
  }

  // The field names are given in different cases on purpose: FieldByName finds fields regardless
  // of case.
  void Add(const std::string& title, const std::string& system, const std::string& text = "") {
    table_.Append();
    table_.FieldByName("titel").SetAsString(title);
    table_.FieldByName("SYSTEM").SetAsString(system);
    // An empty text is skipped, so that record's memo stays null.
    if (!text.empty()) table_.FieldByName("Text").SetAsString(text);
    table_.Post();
  }

  // The insertion order fixes the auto-increment Id values, which start at 0: Doom 0, Halo 1, Myst
  // 2, Zelda 3, doom ii 4. LookupNeverMoves expects Zelda's Id to be 3.
  void AddSample() {
    Add("Doom", "PC", "IDDQD");
    Add("Halo", "Xbox", "Skulls everywhere");
    Add("Myst", "PC");
    Add("Zelda", "N64", "Sword");
    Add("doom ii", "PC");
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (table_.First(); !table_.Eof(); table_.Next())
      out.push_back(table_.FieldByName("Titel").AsString());
    return out;
  }

  std::string Title() { return table_.FieldByName("Titel").AsString(); }

  ScratchFolder dir_;
  std::string name_;
  TMiniTable table_;
};

TEST_F(MiniTableTest, EmptyTableNavigation) {
  table_.Open();
  EXPECT_EQ(table_.State(), DatasetState::Browse);
  table_.First();
  EXPECT_TRUE(table_.Bof());
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_EQ(table_.RecNo(), 0);
  EXPECT_TRUE(table_.FieldByName("Titel").IsNull());
  EXPECT_THROW(table_.Delete(), EDatabaseError);
}

TEST_F(MiniTableTest, NextAtLastRecordSetsEofAndKeepsIt) {
  table_.Open();
  AddSample();
  // Index 0 gives insertion order here, so the lowercase "doom ii" comes last.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Doom", "Halo", "Myst", "Zelda", "doom ii"}));
  table_.Last();
  table_.Prior();
  table_.Next();
  EXPECT_EQ(Title(), "doom ii");
  EXPECT_FALSE(table_.Eof());
  // Next on the last record sets Eof but stays on that record, so RecNo is still 5. RecNo counts
  // from 1.
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Title(), "doom ii");
  EXPECT_EQ(table_.RecNo(), 5);
  table_.Prior();
  EXPECT_EQ(Title(), "Zelda");
  EXPECT_EQ(table_.RecNo(), 4);
  table_.SetRecNo(2);
  EXPECT_EQ(Title(), "Halo");
  table_.First();
  // Prior on the first record only sets Bof; the record does not change.
  table_.Prior();
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(Title(), "Doom");
}

TEST_F(MiniTableTest, FieldValuesConversionsAndNulls) {
  table_.Open();
  table_.Append();
  // Append fills in the schema default at once, before any field is written.
  EXPECT_EQ(table_.FieldByName("Seite").AsString(), "Seite 1234");  // default cut to size - 1
  table_.FieldByName("Titel").SetAsString("Quake");
  table_.FieldByName("Date").SetAsDateTime(38961.5);
  table_.FieldByName("Nr").SetAsString("42");
  // Writing an empty string stores null, and a null number reads as 0.
  table_.FieldByName("Seite").SetAsString("");
  EXPECT_TRUE(table_.FieldByName("Seite").IsNull());
  EXPECT_THROW(table_.FieldByName("Nr").SetAsString("many"), Exception);
  // Writing an auto-increment field raises; its value is assigned on Post, and the first record
  // gets 0.
  EXPECT_THROW(table_.FieldByName("Id").SetAsInteger(5), EDatabaseError);  // auto-increment
  EXPECT_THROW(table_.FieldByName("Unknown"), Exception);
  table_.Post();
  EXPECT_EQ(table_.FieldByName("Nr").AsInteger(), 42);
  EXPECT_EQ(table_.FieldByName("Nr").AsString(), "42");
  EXPECT_EQ(table_.FieldByName("Date").AsFloat(), 38961.5);
  EXPECT_EQ(table_.FieldByName("Id").AsInteger(), 0);
  EXPECT_TRUE(table_.FieldByName("Seite").IsNull());
  EXPECT_EQ(table_.FieldByName("Seite").AsInteger(), 0);
  EXPECT_EQ(table_.FieldByName("titel").Size(), 20);
  EXPECT_EQ(table_.FieldByName("Titel").Kind(), FieldKind::String);
  EXPECT_EQ(table_.FieldByName("Text").Kind(), FieldKind::Memo);
  // After Post the dataset is back in browse state, so writing a field raises until Edit or Append
  // is called.
  EXPECT_THROW(table_.FieldByName("Titel").SetAsString("x"), EDatabaseError);  // browse state
  table_.FieldByName("Titel");
}

TEST_F(MiniTableTest, EditPostCancelAndLocking) {
  table_.Open();
  AddSample();
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Halo")}, 0));
  table_.Edit();
  // A second Edit while already editing raises instead of restarting the edit.
  EXPECT_THROW(table_.Edit(), EDatabaseError);
  table_.FieldByName("Text").SetAsString("changed");
  table_.Cancel();
  EXPECT_EQ(table_.FieldByName("Text").AsString(), "Skulls everywhere");
  table_.Edit();
  table_.FieldByName("Titel").SetAsString("Halo 2");
  table_.FieldByName("Text").SetAsString(std::string(500, 'm'));
  table_.Post();
  EXPECT_EQ(Title(), "Halo 2");
  EXPECT_EQ(table_.FieldByName("Text").AsString(), std::string(500, 'm'));
  table_.Edit();
  // Some index on Titel in the issue schema rejects the duplicate; the exact message text is
  // checked.
  table_.FieldByName("Titel").SetAsString("Doom");  // the key of another record
  try {
    table_.Post();
    FAIL();
  } catch (const EDuplicateKeyError& e) {
    EXPECT_STREQ(e.what(), "Key violation due to duplicate record.");
  }
  // Cancel after the failed Post restores the posted "Halo 2".
  table_.Cancel();
  EXPECT_EQ(Title(), "Halo 2");
}

TEST_F(MiniTableTest, AppendPostsAPendingEditAndCloseDropsAnUnpostedOne) {
  table_.Open();
  AddSample();
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Myst")}, 0));
  table_.Edit();
  table_.FieldByName("Seite").SetAsString("99");
  // Append first posts the pending edit. Close then drops the insert that was never posted, so the
  // count stays at 5 after reopening.
  table_.Append();  // posts the edit first
  EXPECT_EQ(table_.State(), DatasetState::Insert);
  table_.FieldByName("Titel").SetAsString("Unposted");
  table_.Close();
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), 5);
  EXPECT_FALSE(table_.Locate("Titel", {Value::Text("Unposted")}, 0));
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Myst")}, 0));
  EXPECT_EQ(table_.FieldByName("Seite").AsString(), "99");
}

TEST_F(MiniTableTest, LocateOptions) {
  table_.Open();
  AddSample();
  table_.Last();
  // Last beforehand shows that Locate searches the whole set, not only forward from the cursor.
  // Values are compared case-sensitively by default.
  EXPECT_TRUE(table_.Locate("titel;system", {Value::Text("Doom"), Value::Text("PC")}, 0));
  EXPECT_EQ(Title(), "Doom");
  // A failed Locate leaves the cursor where it was.
  EXPECT_FALSE(table_.Locate("titel;system", {Value::Text("doom"), Value::Text("PC")}, 0));
  EXPECT_EQ(Title(), "Doom");  // unchanged
  EXPECT_TRUE(table_.Locate("Titel", {Value::Text("zELDA")}, kLocateCaseInsensitive));
  EXPECT_EQ(Title(), "Zelda");
  // Accented small letters are not folded.
  EXPECT_FALSE(table_.Locate("Titel", {Value::Text("\xe9")}, kLocateCaseInsensitive));
  // Partial key on the last field: the first match in the current order.
  EXPECT_TRUE(
      table_.Locate("Titel", {Value::Text("DOO")}, kLocateCaseInsensitive | kLocatePartialKey));
  EXPECT_EQ(Title(), "Doom");
  EXPECT_TRUE(
      table_.Locate("System;Titel", {Value::Text("PC"), Value::Text("My")}, kLocatePartialKey));
  EXPECT_EQ(Title(), "Myst");
  // A partial value for an earlier key field must match in full.
  EXPECT_FALSE(
      table_.Locate("System;Titel", {Value::Text("P"), Value::Text("Myst")}, kLocatePartialKey));
  // Position and record are checked after a miss to prove the cursor did not move.
  int before = table_.RecNo();
  EXPECT_FALSE(table_.Locate("Titel", {Value::Text("Nothing")}, 0));
  EXPECT_EQ(table_.RecNo(), before);
  EXPECT_EQ(Title(), "Myst");
  // Without an index: a scan in the current order.
  EXPECT_TRUE(table_.Locate("Text", {Value::Text("Sword")}, 0) == false);  // memo keys never match
  // Every sample record got the default "Seite 1234", so the scan stops at the first one in order,
  // Doom.
  EXPECT_TRUE(table_.Locate("Seite", {Value::Text("Seite 1234")}, 0));
  EXPECT_EQ(Title(), "Doom");
}

TEST_F(MiniTableTest, LookupNeverMoves) {
  table_.Open();
  AddSample();
  table_.First();
  // The values come back in the order of the result field list: System first, then Id.
  std::vector<Value> v = table_.Lookup("Titel", {Value::Text("Zelda")}, "System;Id");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].AsText(), "N64");
  EXPECT_EQ(v[1].AsInteger(), 3);
  EXPECT_TRUE(table_.Lookup("Titel", {Value::Text("Nope")}, "System").empty());
  EXPECT_EQ(Title(), "Doom");
}

TEST_F(MiniTableTest, IndexNameRangesAndEmptyTable) {
  table_.SetIndexName("BySystem");
  table_.Open();
  AddSample();
  // BySystem sorts by System and then Titel, case-sensitively, so "doom ii" follows "Myst". Zelda
  // (N64) comes first and Halo (Xbox) last.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Zelda", "Doom", "Myst", "doom ii", "Halo"}));
  // Equal bounds on the leading field alone select all PC records; Titel stays unbounded.
  table_.SetRange({"PC"}, {"PC"});
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Doom", "Myst", "doom ii"}));
  EXPECT_EQ(table_.RecordCount(), 3);
  // Records outside the range are not found, by the current index or by another one.
  EXPECT_FALSE(table_.Locate("System;Titel", {Value::Text("Xbox"), Value::Text("Halo")}, 0));
  EXPECT_FALSE(table_.Locate("Titel", {Value::Text("Zelda")}, 0));
  EXPECT_TRUE(table_.Locate("Titel", {Value::Text("Myst")}, 0));
  EXPECT_TRUE(table_.Locate("System;Titel", {Value::Text("PC"), Value::Text("doom ii")}, 0));
  // Post succeeds even though the new record lies outside the range, but the range count does not
  // include it.
  Add("Abe", "Xbox");  // outside the range: the count stays
  EXPECT_EQ(table_.RecordCount(), 3);
  // A low bound above the high bound gives an empty range, with Bof and Eof both set.
  table_.SetRange({"Z"}, {"A"});
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_TRUE(table_.Bof() && table_.Eof());
  table_.CancelRange();
  // Six records: the five samples plus Abe.
  EXPECT_EQ(table_.RecordCount(), 6);
  // Index names are compared case-sensitively, so "bysystem" is rejected.
  EXPECT_THROW(table_.SetIndexName("bysystem"), EDatabaseError);
  table_.SetIndexName("ByTitle");
  EXPECT_EQ(table_.IndexName(), "ByTitle");
  // ByTitle sorts without case, so "doom ii" follows Doom and comes before Halo.
  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"Abe", "Doom", "doom ii", "Halo", "Myst", "Zelda"}));
  // The definitions come in schema order: the primary index, ByTitle (case-insensitive), then the
  // appended BySystem.
  std::vector<MiniIndexDef> defs = table_.IndexDefs();
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_TRUE(defs[0].primary);
  EXPECT_TRUE(defs[1].case_insensitive);
  EXPECT_EQ(defs[2].fields, "System;Titel");
  // EmptyTable also resets the auto-increment counter, as the Id values below show.
  table_.EmptyTable();
  EXPECT_TRUE(table_.Active());
  EXPECT_EQ(table_.RecordCount(), 0);
  Add("After", "PC");
  EXPECT_EQ(table_.FieldByName("Id").AsInteger(), 0);  // auto-increment starts again at 0
  Add("Second", "PC");
  EXPECT_EQ(table_.FieldByName("Id").AsInteger(), 1);
}

TEST_F(MiniTableTest, DeleteMovesToTheFollowingRecord) {
  table_.Open();
  AddSample();
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Halo")}, 0));
  // Delete moves to the following record. Deleting the last record moves to the new last one.
  table_.Delete();
  EXPECT_EQ(Title(), "Myst");
  table_.Last();
  table_.Delete();
  EXPECT_EQ(Title(), "Zelda");
  EXPECT_EQ(table_.RecordCount(), 3);
}

TEST_F(MiniTableTest, BookmarksAndBlobStreams) {
  table_.Open();
  AddSample();
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Zelda")}, 0));
  TMiniTable::Bookmark mark = table_.GetBookmark();
  table_.First();
  table_.GotoBookmark(mark);
  EXPECT_EQ(Title(), "Zelda");
  EXPECT_EQ(table_.CompareBookmarks(mark, mark), 0);
  // CompareBookmarks only tells whether two bookmarks are the same record or not; it does not
  // order them.
  EXPECT_EQ(table_.CompareBookmarks(mark, mark + 1), 1);
  auto& text = static_cast<TMiniField&>(table_.FieldByName("Text"));
  // A write stream needs edit or insert state; in browse state opening one raises.
  EXPECT_THROW(TBlobStream(table_, text, BlobStreamMode::kWrite), EDatabaseError);
  {
    TBlobStream read(table_, text, BlobStreamMode::kRead);
    char buf[3];
    EXPECT_EQ(read.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "Swo");
    // "Sword" has 5 bytes, so seeking 1 back from the end lands at offset 4.
    EXPECT_EQ(read.Seek(-1, SeekOrigin::kEnd), 4);
  }
  table_.Edit();
  {
    TBlobStream write(table_, text, BlobStreamMode::kWrite);
    // A write stream starts empty, replacing the old memo, and its contents count only after Post.
    EXPECT_EQ(write.Size(), 0);
    write.Write("Master Sword", 12);
  }
  table_.Post();
  EXPECT_EQ(text.AsString(), "Master Sword");
  table_.Delete();
  // The bookmark of a deleted record is no longer valid, and GotoBookmark raises for it.
  EXPECT_FALSE(table_.BookmarkValid(mark));
  EXPECT_THROW(table_.GotoBookmark(mark), EDatabaseError);
  table_.Close();
  // CheckTable finds no inconsistencies after the blob rewrite and the delete.
  EXPECT_EQ(CheckTable(name_), std::vector<std::string>{});
}

TEST_F(MiniTableTest, FilterEventCountsAcceptedRecords) {
  table_.Open();
  AddSample();
  table_.SetOnFilterRecord(
      [](TMiniTable& t) { return t.FieldByName("System").AsString() == "PC"; });
  table_.SetFiltered(true);
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Doom", "Myst", "doom ii"}));
  table_.First();
  table_.Next();
  // RecNo counts rejected records: Doom is 1, the rejected Halo is 2, so Myst is 3.
  EXPECT_EQ(table_.RecNo(), 3);  // rejected records are counted in the position
  table_.Edit();
  table_.FieldByName("System").SetAsString("Mac");
  // Once posted, the record no longer passes the filter, so the cursor moves on to the next
  // accepted record.
  table_.Post();  // no longer accepted: the cursor moves on
  EXPECT_EQ(Title(), "doom ii");
  EXPECT_EQ(table_.RecordCount(), 2);
  int seen = 0;
  // This error handler counts the reported errors instead of letting the default handler receive
  // them.
  table_.SetFilterErrorHandler([&](const std::string&) { ++seen; });
  table_.SetOnFilterRecord([](TMiniTable&) -> bool { throw Exception("bad filter"); });
  EXPECT_EQ(table_.RecordCount(), 5);  // an exception in the event leaves the answer true
  EXPECT_GT(seen, 0);
  table_.SetFiltered(false);
  EXPECT_EQ(table_.RecordCount(), 5);
}

TEST_F(MiniTableTest, OpenMessagesAndObservers) {
  TMiniTable missing;
  missing.SetTableName(dir_ / "News.mti");
  try {
    missing.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message is "File not found: " followed by the full path.
    EXPECT_EQ(std::string(e.what()), "File not found: " + dir_ / "News.mti");
  }
  table_.SetIndexName("NoSuchIndex");
  // An unknown index name makes Open fail, and the table stays inactive.
  EXPECT_THROW(table_.Open(), EDatabaseError);
  EXPECT_FALSE(table_.Active());
  table_.SetIndexName("");
  Recorder rec;
  table_.Subscribe(&rec);
  table_.Open();
  // Open sends both a state-change and a data-change notification to observers.
  EXPECT_GT(rec.state, 0);
  EXPECT_GT(rec.changed, 0);
  AddSample();
  table_.First();
  int scrolled = rec.scrolled;
  table_.Next();
  EXPECT_GT(rec.scrolled, scrolled);
  table_.Unsubscribe(&rec);
  EXPECT_EQ(table_.About(), "V5.2");
}

// A writer holds the file exclusively, so a second writer and even a reader fail. A design-time
// opener still gets in, but cannot modify. Once the writer closes, readers share the file with
// each other, but a writer is still shut out and a read-only table refuses Append.
TEST_F(MiniTableTest, ShareModesAsLocks) {
  table_.Open();
  TMiniTable second, reader, designer;
  for (TMiniTable* t : {&second, &reader, &designer}) t->SetTableName(name_);
  reader.SetReadOnly(true);
  designer.SetDesignTime(true);
  try {
    second.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), name_ + " cannot be opened for exclusive use.");
  }
  EXPECT_THROW(reader.Open(), EDatabaseError);
  designer.Open();
  EXPECT_FALSE(designer.CanModify());
  designer.Close();
  table_.Close();
  reader.Open();
  TMiniTable reader2;
  reader2.SetTableName(name_);
  reader2.SetReadOnly(true);
  reader2.Open();  // readers share
  EXPECT_THROW(second.Open(), EDatabaseError);
  EXPECT_THROW(reader2.Append(), EDatabaseError);
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

// On a descending index, records with equal titles keep ascending Nr order (Bravo2 before Bravo5).
// A range is given from the higher key to the lower one.
TEST(MiniTableDescendingTest, DescendingIndexRangesAndLocate) {
  ScratchFolder dir;
  std::string name = dir / "desc.mti";
  TableSchema s;
  s.version = 2.0;  // small index format
  s.fields = {table_test::SchemaField("Nr", 'I'), table_test::SchemaField("Titel", 'S', 16)};
  s.version = 4.0;
  s.indexes = {{"Primary", {"Nr"}, 0}, {"ByTitleDesc", {"Titel"}, 2}};
  CreateTable(name, s);
  TMiniTable t;
  t.SetTableName(name);
  t.SetIndexName("ByTitleDesc");
  t.Open();
  const char* titles[] = {"Alpha", "Delta", "Bravo", "Echo", "Charlie", "Bravo"};
  for (int i = 0; i < 6; ++i) {
    t.Append();
    t.FieldByName("Nr").SetAsInteger(i);
    t.FieldByName("Titel").SetAsString(titles[i]);
    t.Post();
  }
  std::vector<std::string> order;
  for (t.First(); !t.Eof(); t.Next())
    order.push_back(t.FieldByName("Titel").AsString() + t.FieldByName("Nr").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"Echo3", "Delta1", "Charlie4", "Bravo2", "Bravo5",
                                             "Alpha0"}));
  // The range from Delta down to Bravo holds Delta, Charlie and both Bravos: 4 records.
  t.SetRange({"Delta"}, {"Bravo"});
  EXPECT_EQ(t.RecordCount(), 4);
  t.First();
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Delta");
  t.Last();
  // The last record in the range is the second Bravo, Nr 5.
  EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 5);
  t.CancelRange();
  EXPECT_TRUE(t.Locate("Titel", {Value::Text("Bravo")}, 0));
  EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 2);  // the first in the current order
  EXPECT_TRUE(
      t.Locate("Titel", {Value::Text("Cha")}, kLocatePartialKey));  // never by the descending index
  EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 4);
  t.Close();
  EXPECT_EQ(CheckTable(name), std::vector<std::string>{});
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

// A Post that fails on a duplicate key stays in insert state and keeps every written value,
// including the memo, so fixing the key and posting again stores it all.
TEST_F(MiniTableTest, FailedPostKeepsTheMemoForTheNextTry) {
  table_.Open();
  AddSample();
  table_.Append();
  table_.FieldByName("Titel").SetAsString("Doom");
  table_.FieldByName("Text").SetAsString("kept");
  EXPECT_THROW(table_.Post(), EDuplicateKeyError);
  EXPECT_EQ(table_.State(), DatasetState::Insert);
  table_.FieldByName("Titel").SetAsString("Doom 3");
  table_.Post();
  EXPECT_EQ(table_.FieldByName("Text").AsString(), "kept");
  table_.Close();
  table_.Open();
  ASSERT_TRUE(table_.Locate("Titel", {Value::Text("Doom 3")}, 0));
  EXPECT_EQ(table_.FieldByName("Text").AsString(), "kept");
}

}  // namespace
}  // namespace hintarium::mti

namespace hintarium::mti {
namespace {

// BySystem leads with System, so the master's Name value bounds that leading field. Each scroll of
// the master resets the detail range.
TEST_F(MiniTableTest, MasterDetailSetsTheRange) {
  table_.SetIndexName("BySystem");
  table_.Open();
  AddSample();
  std::string systems_name = dir_ / "systems.mti";
  TableSchema s;
  s.fields = {SchemaField("Name", 'S', 11)};
  s.indexes = {{"Primary", {"Name"}, 0}};
  CreateTable(systems_name, s);
  TMiniTable systems;
  systems.SetTableName(systems_name);
  systems.Open();
  for (const char* name : {"N64", "PC", "Xbox"}) {
    systems.Append();
    systems.FieldByName("Name").SetAsString(name);
    systems.Post();
  }
  table_.SetMasterSource(&systems, "Name");
  // The first master record is N64, so only Zelda is left in the detail.
  systems.First();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Zelda"}));
  systems.Next();
  EXPECT_EQ(table_.RecordCount(), 3);
  // Append copies the master's current Name, PC, into System.
  table_.Append();  // takes the master's value
  table_.FieldByName("Titel").SetAsString("Quake");
  table_.Post();
  EXPECT_EQ(table_.FieldByName("System").AsString(), "PC");
  EXPECT_EQ(table_.RecordCount(), 4);
  // Linking the master back to its own detail raises, because it would form a circle.
  EXPECT_THROW(systems.SetMasterSource(&table_, "System"), EDatabaseError);  // circular
  table_.SetMasterSource(nullptr, "");
  // Removing the link cancels the range, so all six records are visible again.
  EXPECT_EQ(table_.RecordCount(), 6);
}

}  // namespace
}  // namespace hintarium::mti
