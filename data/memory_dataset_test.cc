/*
 * Unit tests of MemoryDataset covering end-of-data flags, Locate's exact, case-blind and partial
 * matching, and the Edit, Append, Post and Close cycle together with its notifications.
 */
#include "data/memory_dataset.h"

#include <gtest/gtest.h>

#include "data/exception.h"

namespace hintarium {
namespace {

// Builds a closed dataset with one row per title, each with the same date, so tests must call Open
// before reading.
std::unique_ptr<MemoryDataset> Titles(std::vector<std::string> titles) {
  auto ds = std::make_unique<MemoryDataset>(std::vector<MemoryDataset::FieldDef>{
      {"Titel", FieldKind::String, 80}, {"Date", FieldKind::DateTime}});
  for (auto& t : titles) ds->AddRecord({Value::Text(t), Value::DateTime(38961)});
  return ds;
}

// Counts the scroll and change notices the dataset sends, so a test can check that observers were
// told.
struct Recorder : DatasetObserver {
  int scrolled = 0, changed = 0;
  void DatasetScrolled() override { ++scrolled; }
  void DatasetChanged() override { ++changed; }
};

TEST(MemoryDataset, NavigationAndEndOfData) {
  auto owned_empty = Titles({});
  MemoryDataset& empty = *owned_empty;
  empty.Open();
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecordCount(), 0);

  auto owned = Titles({"Alpha", "Beta"});
  MemoryDataset& ds = *owned;
  ds.Open();
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Eof());
  ds.Next();  // from the last record: stays current, end-of-data set
  EXPECT_TRUE(ds.Eof());
  // The lookup by "TITEL" finds the column "Titel", so field names are matched without regard to
  // case.
  EXPECT_EQ(ds.FieldByName("TITEL").AsString(), "Beta");
  EXPECT_THROW(ds.FieldByName("Nope"), Exception);
}

TEST(MemoryDataset, LocateRules) {
  auto owned = Titles({"Quake Rider", "quest of ages", "Quest"});
  MemoryDataset& ds = *owned;
  ds.Open();
  EXPECT_TRUE(ds.Locate("Titel", {Value::Text("Quest")}, 0));
  EXPECT_EQ(ds.RecNo(), 3);
  // Without the case option "quest" does not equal "Quest", and the lowercase row is not matched
  // either.
  EXPECT_FALSE(ds.Locate("Titel", {Value::Text("quest")}, 0));
  EXPECT_EQ(ds.RecNo(), 3);  // not found: unchanged
  EXPECT_TRUE(ds.Locate("titel", {Value::Text("QUE")}, kLocateCaseInsensitive | kLocatePartialKey));
  EXPECT_EQ(ds.RecNo(), 2);  // first in order whose key begins with the value
}

TEST(MemoryDataset, EditAppendPostAndClose) {
  auto owned = Titles({"Alpha"});
  MemoryDataset& ds = *owned;
  Recorder rec;
  ds.Subscribe(&rec);
  ds.Open();
  ds.Edit();
  ds.FieldByName("Titel").SetAsString("Changed");
  // Append posts the edit first, so "Changed" is kept in row 1.
  ds.Append();  // posts the pending edit first
  EXPECT_EQ(ds.State(), DatasetState::Insert);
  ds.FieldByName("Titel").SetAsString("New");
  ds.Post();
  // After Post the inserted row is current.
  EXPECT_EQ(ds.FieldByName("Titel").AsString(), "New");
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.First();
  EXPECT_EQ(ds.FieldByName("Titel").AsString(), "Changed");
  ds.Edit();
  ds.FieldByName("Titel").SetAsString("Dropped");
  ds.Close();  // drops the unposted edit
  ds.Open();
  // Reopening lands on row 1, which still holds the posted "Changed" and not the dropped edit.
  EXPECT_EQ(ds.FieldByName("Titel").AsString(), "Changed");
  EXPECT_GT(rec.scrolled, 0);
  EXPECT_GT(rec.changed, 0);
  ds.Unsubscribe(&rec);
}

}  // namespace
}  // namespace hintarium
