// Searches read record keys through a cache; these tests change the records by every path
// between searches and check each Locate and key check against a plain model of the table.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "edb/container/easy_database.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using table_test::ScratchDatabase;

const TIndexDefinition kUniqueTitle{"UniqueTitle", "Titel", "", "", kEdbIndexUnique};

class IndexKeyCacheTest : public ::testing::Test {
 protected:
  IndexKeyCacheTest() : other_("OtherDb") {
    db_.database.Close();
    db_.database.SetHandleShared(true);
    db_.database.Open();
    other_.SetHandleShared(true);
    other_.SetDatabaseName(db_.database.DatabaseName());
    other_.Open();
    auto table = TableOn(db_.database);
    table->FieldDefs = {{"Titel", eftString, 40, false}, {"Num", eftInteger, 0, false}};
    table->IndexDefs = {kUniqueTitle, {"ByNum", "Num", "", "", 0}};
    table->CreateTable();
  }
  ~IndexKeyCacheTest() override { other_.Close(); }

  static std::unique_ptr<TEasyTable> TableOn(TEasyDatabase& database) {
    auto table = std::make_unique<TEasyTable>();
    table->SetDatabaseName(database.DatabaseName());
    table->SetTableName("cheat");
    return table;
  }

  // Appends through `t`; false (and the model unchanged) when the title is taken.
  bool Add(TEasyTable& t, const std::string& title, int num) {
    t.Append();
    t.FieldByName("Titel").SetAsString(title);
    t.FieldByName("Num").SetAsInteger(num);
    try {
      t.Post();
    } catch (const std::exception&) {
      t.Cancel();
      EXPECT_TRUE(model_.count(title)) << title;
      return false;
    }
    EXPECT_FALSE(model_.count(title)) << title;
    model_[title] = num;
    return true;
  }

  // Every title of the model and some that are not there are found (or not) by `t`, on the
  // record the model has, alone and together with the number.
  void ExpectLocatesMatch(TEasyTable& t, int probes_up_to) {
    for (int i = 0; i <= probes_up_to; ++i) {
      const std::string title = "t" + std::to_string(i);
      const auto it = model_.find(title);
      const bool there = it != model_.end();
      ASSERT_EQ(t.Locate("Titel", {Value::Text(title)}, 0), there) << title;
      if (!there) continue;
      ASSERT_EQ(t.FieldByName("Num").AsInteger(), it->second) << title;
      ASSERT_TRUE(t.Locate("Titel;Num", {Value::Text(title), Value::Integer(it->second)}, 0));
      ASSERT_EQ(t.FieldByName("Titel").AsString(), title);
      ASSERT_FALSE(t.Locate("Titel;Num", {Value::Text(title), Value::Integer(it->second + 1)}, 0));
    }
  }

  ScratchDatabase db_;
  TEasyDatabase other_;  // a second database component on the same folder
  std::map<std::string, int> model_;
};

TEST_F(IndexKeyCacheTest, LocatesFollowChangesThroughBothDatabasesAndEveryRecordPath) {
  auto a = TableOn(db_.database);
  auto b = TableOn(other_);
  a->Open();
  b->Open();
  constexpr int kTitles = 120;
  for (int i = 0; i < 60; ++i) Add(*a, "t" + std::to_string(i * 2), i);
  ExpectLocatesMatch(*a, kTitles);  // fills the caches

  std::mt19937 random(7);
  for (int step = 0; step < 300; ++step) {
    TEasyTable& writer = random() % 2 ? *a : *b;
    const std::string title = "t" + std::to_string(random() % kTitles);
    switch (random() % 5) {
      case 0:
        Add(writer, title, static_cast<int>(random() % 1000));
        break;
      case 1:  // a new title for an existing record (its key moves)
      case 2: {
        if (!writer.Locate("Titel", {Value::Text(title)}, 0)) break;
        const std::string renamed = "t" + std::to_string(random() % kTitles);
        writer.Edit();
        writer.FieldByName("Titel").SetAsString(renamed);
        writer.FieldByName("Num").SetAsInteger(step);
        if (random() % 4 == 0) {
          writer.Cancel();
          break;
        }
        try {
          writer.Post();
        } catch (const std::exception&) {
          writer.Cancel();
          ASSERT_TRUE(model_.count(renamed) && renamed != title);
          break;
        }
        ASSERT_TRUE(!model_.count(renamed) || renamed == title);
        model_.erase(title);
        model_[renamed] = step;
        break;
      }
      case 3:  // the last record moves into the deleted one's place
        if (!writer.Locate("Titel", {Value::Text(title)}, 0)) break;
        writer.Delete();
        model_.erase(title);
        break;
      case 4:
        ASSERT_EQ(writer.Locate("Titel", {Value::Text(title)}, 0), model_.count(title) == 1);
        break;
    }
    ExpectLocatesMatch(random() % 2 ? *a : *b, kTitles);
  }
  ASSERT_TRUE(IndexListOf(*a->Manager()).Check().empty());
}

TEST_F(IndexKeyCacheTest, EmptyingReopeningAndIndexChangesDropTheCachedKeys) {
  {
    auto a = TableOn(db_.database);
    a->Open();
    for (int i = 0; i < 40; ++i) Add(*a, "t" + std::to_string(i), i);
    ExpectLocatesMatch(*a, 50);
    while (a->RecordCount() > 0) {  // emptied, then filled again with other keys
      a->First();
      model_.erase(a->FieldByName("Titel").AsString());
      a->Delete();
    }
    ExpectLocatesMatch(*a, 50);
    for (int i = 0; i < 40; ++i) Add(*a, "t" + std::to_string(39 - i), 100 + i);
    ExpectLocatesMatch(*a, 50);
    a->Close();
  }
  // The other session changes the closed table; the first one opens it again.
  {
    auto b = TableOn(other_);
    b->Open();
    ASSERT_TRUE(b->Locate("Titel", {Value::Text("t5")}, 0));
    b->Edit();
    b->FieldByName("Titel").SetAsString("t45");
    b->Post();
    model_.erase("t5");
    model_["t45"] = b->FieldByName("Num").AsInteger();
    b->Close();
  }
  auto table = TableOn(db_.database);
  table->Open();
  ExpectLocatesMatch(*table, 50);
  table->AddIndex("ByNumTitle", "Num;Titel", 0);
  table->DeleteIndex("ByNum");
  ExpectLocatesMatch(*table, 50);
  ASSERT_TRUE(table->Locate("Titel", {Value::Text("t7")}, 0));
  table->Edit();
  table->FieldByName("Titel").SetAsString("t47");
  table->Post();
  model_.erase("t7");
  model_["t47"] = table->FieldByName("Num").AsInteger();
  ExpectLocatesMatch(*table, 50);
  ASSERT_TRUE(IndexListOf(*table->Manager()).Check().empty());
}

}  // namespace
}  // namespace hintarium::edb
