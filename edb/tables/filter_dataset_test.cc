/*
 * Tests a table dataset's filter text, filter options and find operations against six rows in a
 * scratch database. SetUp creates the table through one TEasyTable and appends the rows through a
 * second, open one. Titles lists the visible rows in table order. Each test changes the filter on
 * the open table and checks the titles or the current record that result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "edb/tables/easy_data_manager.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using table_test::MessageOf;
using table_test::ScratchDatabase;

// Walks the dataset from First to Eof. It prints "-" for a null title and a space after each
// title.
std::string Titles(TEasyTable& t) {
  std::string out;
  for (t.First(); !t.Eof(); t.Next()) {
    const Field& titel = t.FieldByName("Titel");
    out += (titel.IsNull() ? std::string("-") : titel.AsString()) + " ";
  }
  return out;
}

// The filter language behind a table dataset: Filter, Filtered and FilterOptions.
class FilterDatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This instance only creates the table. A separate instance is opened for the rows.
    auto creator = Table();
    creator->FieldDefs = {{"Titel", eftString, 80, false}, {"Flag", eftInteger, 0, false}};
    creator->IndexDefs = {{"ByTitel", "Titel", "", "", 0}};
    creator->CreateTable();
    table_ = Table();
    table_->Open();
    const struct {
      const char* titel;
      int flag;
    } rows[] = {{"Abenteuer", 2}, {"", 2}, {"Zelda", 2}, {"Doom", 1}, {"anno", 2}, {"Ab", 2}};
    for (const auto& row : rows) {
      table_->Append();
      table_->FieldByName("Titel").SetValue(Value::Text(row.titel));
      table_->FieldByName("Flag").SetValue(Value::Integer(row.flag));
      table_->Post();
    }
  }
  std::unique_ptr<TEasyTable> Table() {
    auto table = std::make_unique<TEasyTable>();
    table->SetDatabaseName(db_.database.DatabaseName());
    table->SetTableName("cheat");
    return table;
  }

  ScratchDatabase db_;
  std::unique_ptr<TEasyTable> table_;
};

TEST_F(FilterDatasetTest, OptionsAndPostsWhileFiltered) {
  TEasyTable& t = *table_;
  t.SetFilter("[Flag] = 2 and not (Titel like 'A%')");
  t.SetFiltered(true);
  // Abenteuer and Ab fail the like, and the null title fails both tests. "anno" passes because
  // like is case-sensitive by default.
  EXPECT_EQ(Titles(t), "Zelda anno ");  // the NULL title is left out
  t.SetFilterOptions(foCaseInsensitive);
  EXPECT_EQ(Titles(t), "Zelda ");
  t.SetFilterOptions(0);
  t.SetFilter("Titel is null or Flag < 2");
  // Changing the filter text while Filtered is on takes effect at once. The null row and Doom
  // (Flag 1) remain in insertion order.
  EXPECT_EQ(Titles(t), "- Doom ");

  // A record posted while filtered shows only when it matches.
  t.SetFilter("Flag = 1");
  t.Append();
  t.FieldByName("Titel").SetValue(Value::Text("Quake"));
  t.FieldByName("Flag").SetValue(Value::Integer(1));
  t.Post();
  t.Append();
  t.FieldByName("Titel").SetValue(Value::Text("Myst"));
  t.FieldByName("Flag").SetValue(Value::Integer(3));
  t.Post();
  // Quake matches Flag = 1; Myst with Flag 3 is posted but hidden.
  EXPECT_EQ(Titles(t), "Doom Quake ");
}

TEST_F(FilterDatasetTest, FindOperationsFollowBDELikeFilterAndThePartialRule) {
  TEasyTable& t = *table_;
  t.SetFilter("Titel = 'Ab'");
  t.SetFiltered(true);
  // Both Abenteuer and Ab begin with "Ab".
  EXPECT_EQ(Titles(t), "Abenteuer Ab ");  // the filter compares partially
  EXPECT_TRUE(t.FindFirst());             // the find operations only with a trailing '*'
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Ab");
  EXPECT_FALSE(t.FindNext());
  // After a failed FindNext, Found reports false.
  EXPECT_FALSE(t.Found());
  t.SetFilter("Titel = 'Ab*'");
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Ab");
  EXPECT_TRUE(t.FindPrior());
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Abenteuer");

  // With BDELikeFilter and Filtered off they are plain moves.
  t.SetFiltered(false);
  t.SetBDELikeFilter(true);
  // Ab is the last appended row, so the find lands on it.
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Ab");
  EXPECT_FALSE(t.FindNext());
  t.SetBDELikeFilter(false);
  EXPECT_TRUE(t.FindFirst());
  EXPECT_EQ(t.FieldByName("Titel").AsString(), "Abenteuer");
}

TEST_F(FilterDatasetTest, BadFilterTextsLeaveTheDatasetUsable) {
  TEasyTable& t = *table_;
  t.SetFilter("Flag = 1");
  t.SetFiltered(true);
  // The header's ChangeCounter is taken before the bad texts so that the check can later show none
  // of them changed the stored table.
  const int32_t counter =
      TEasyDataManager::aaGetDataManager("cheat", &db_.Manager())->Header().ChangeCounter;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Titel = 'Doom", "Unterminated string 'Doom"},
      {"(Flag = 1", "Closing bracket \")\" expected, but \"\" found"},
      {"[Flag = 1", "Closing square bracket \"]\" expected, but not found in \"[Flag = 1\""},
      {"[ ] = 1", "Invalid field name \" \""},
      {"Flag ~ 1", "Operator expected, but \"~ 1\"  found"},
      {"System = 'PC'",
       "Error in TEasyDataManager.InternalGetFieldNo - field \"System\" not found!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { t.SetFilter(c.text); }), c.message) << c.text;
    EXPECT_TRUE(t.Active());
  }
  t.SetFilter("Flag = 1");
  EXPECT_EQ(Titles(t), "Doom ");
  EXPECT_EQ(TEasyDataManager::aaGetDataManager("cheat", &db_.Manager())->Header().ChangeCounter,
            counter);
  t.SetFiltered(false);
  // All six appended rows count once the filter is off.
  EXPECT_EQ(t.RecordCount(), 6);
}

}  // namespace
}  // namespace hintarium::edb
