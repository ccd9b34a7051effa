// Searches on fields without an index go through an in-memory index of the field; these
// tests change the table by every record path between searches and hold each answer to a
// scan of every record.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "edb/container/collation.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/locate.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using table_test::Client;
using table_test::ScratchDatabase;

// Records of the table matching the condition, by reading each one.
std::vector<int32_t> Scan(TEasyDataManager& table, const TSearchOperation& op) {
  TConditionMatcher matcher(table, op);
  std::vector<int32_t> matched;
  for (int32_t record = 0; record < table.RecordCount(); ++record) {
    LockedRecord locked(table, record);
    if (matcher.Matches(locked.image())) matched.push_back(record);
  }
  return matched;
}

TEST(LocateIndex, AnswersMatchAScanAcrossAppendsUpdatesAndDeletes) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ScratchDatabase db;
  CreateTables(db.Manager(), {table_test::Schema("t", {table_test::Field("Name", eftString, 6),
                                                       table_test::Field("Wide", eftWideString, 12),
                                                       table_test::Field("Num", eftInteger)})});
  TTableAccess table(db.Manager(), "t", Client());
  TEasyDataManager& manager = table.Manager();
  const std::vector<std::string> names = {"", "ab", "AB", "Ab", "abc", "b", "B", "zz", "a"};
  auto pick = [&] { return names[random() % names.size()]; };
  auto values = [&]() -> std::vector<std::pair<std::string, Value>> {
    return {{"Name", Value::Text(pick())},
            {"Wide", Value::Text(pick())},
            {"Num", Value::Integer(int64_t(random() % 7) - 1)}};
  };
  for (int i = 0; i < 40; ++i) table.Append(values());
  for (int step = 0; step < 400; ++step) {
    const int action = int(random() % 4);
    if (action == 0 || table.RecordCount() == 0) {
      table.Append(values());
    } else if (action == 1) {
      table.Update(int32_t(random() % uint32_t(table.RecordCount())), values());
    } else if (action == 2) {
      table.Delete(int32_t(random() % uint32_t(table.RecordCount())));
    }
    for (const char* field : {"Name", "Wide", "Num"}) {
      for (int query = 0; query < 3; ++query) {
        const bool no_case = random() % 2, partial = random() % 2;
        std::string text =
            field == std::string("Num") ? std::to_string(int(random() % 9) - 2) : pick();
        TSearchOperation op = MakeSearchOperation(manager, field, soEqual, text, no_case, partial);
        ASSERT_EQ(GetMatchedRecordsArray(manager, op, false), Scan(manager, op))
            << "step " << step << " " << field << " = \"" << text << "\" no case " << no_case
            << " partial " << partial;
      }
    }
  }
}

// Locate through a dataset picks the first match in the dataset's order, also after
// changes the dataset made itself.
TEST(LocateIndex, LocateFindsTheFirstMatchInTheCurrentOrder) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {table_test::Schema("t", {table_test::Field("Name", eftString, 10),
                                                       table_test::Field("Num", eftInteger)})});
  TEasyTable t;
  t.SetDatabaseName(db.database.DatabaseName());
  t.SetTableName("t");
  t.Open();
  for (int i = 0; i < 6; ++i) {
    t.Append();
    t.FieldByName("Name").SetAsString(i % 2 ? "odd" : "even");
    t.FieldByName("Num").SetAsInteger(10 - i);
    t.Post();
  }
  ASSERT_TRUE(t.Locate("Name", {Value::Text("ODD")}, kLocateCaseInsensitive));
  EXPECT_EQ(t.FieldByName("Num").GetValue().AsInteger(), 9);
  t.Edit();
  t.FieldByName("Name").SetAsString("gone");
  t.Post();
  ASSERT_TRUE(t.Locate("Name", {Value::Text("odd")}, 0));
  EXPECT_EQ(t.FieldByName("Num").GetValue().AsInteger(), 7);
  t.Delete();
  ASSERT_TRUE(t.Locate("Name", {Value::Text("od")}, kLocatePartialKey));
  EXPECT_EQ(t.FieldByName("Num").GetValue().AsInteger(), 5);
  EXPECT_FALSE(t.Locate("Name", {Value::Text("od")}, 0));
  EXPECT_TRUE(t.Locate("Name", {Value::Text("gone")}, 0));
  t.Close();
}

// A partial equality on a String under a whole-text collation reads only the stretch of the
// index where texts beginning with the value lie. Against a scan, under every record change:
// the set of matches (indexed both ways and unindexed) and Locate's record (the first match in
// the dataset's order, two orders), with texts that mix case, accents, expansions (sharp s,
// ae), a joined pair (l and a middle dot) and ignorable characters.
TEST(LocateIndex, PartialMatchesInAStretchAreThoseOfAScan) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ScratchDatabase db;
  TTableSchema schema = table_test::Schema(
      "t", {table_test::Field("Name", eftString, 7), table_test::Field("Loose", eftString, 7),
            table_test::Field("Num", eftInteger)});
  schema.Indexes = {{"ByName", "Name", "", "", 0},
                    {"@@Name", "Name", "", "", kEdbIndexCaseInsensitive},
                    {"ByNumDown", "Num", "", "", kEdbIndexDescending}};
  CreateTables(db.Manager(), {schema});
  const std::string alphabet =
      "aAbBlLsS\xB7\xDF\xE6\xC6"
      "e\xE9\xC9-\x01\xAD ";
  auto text = [&](size_t max) {
    std::string t(random() % (max + 1), ' ');
    for (char& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  TEasyTable t;
  t.SetDatabaseName(db.database.DatabaseName());
  t.SetTableName("t");
  t.Open();
  TEasyDataManager& manager = *t.Manager();
  int next_num = 0;
  auto fill = [&] {
    t.FieldByName("Name").SetAsString(text(6));
    t.FieldByName("Loose").SetAsString(text(6));
    t.FieldByName("Num").SetAsInteger(next_num++);
  };
  for (int i = 0; i < 40; ++i) {
    t.Append();
    fill();
    t.Post();
  }
  for (int step = 0; step < 120; ++step) {
    const int action = int(random() % 3);
    if (action == 0 || t.RecordCount() == 0) {
      t.Append();
      fill();
      t.Post();
    } else {
      t.SetRecNo(int(random() % uint32_t(t.RecordCount())) + 1);
      if (action == 1) {
        t.Edit();
        fill();
        t.Post();
      } else {
        t.Delete();
      }
    }
    t.SetIndexName(step % 2 ? "ByNumDown" : "");
    for (int query = 0; query < 6; ++query) {
      const char* field = query % 2 ? "Loose" : "Name";
      const bool no_case = random() % 2;
      const std::string prefix = text(3);  // empty: the records whose field is NULL
      TSearchOperation op = MakeSearchOperation(manager, field, soEqual, prefix, no_case, true);
      const std::string what = std::string(field) + " begins with \"" + prefix + "\", no case " +
                               std::to_string(no_case);
      std::vector<int32_t> matched = GetMatchedRecordsArray(manager, op, false);
      std::sort(matched.begin(), matched.end());
      ASSERT_EQ(matched, Scan(manager, op)) << "step " << step << ": " << what;
      int64_t first = -1;  // the first match in the dataset's order
      for (t.First(); !t.Eof() && first < 0; t.Next()) {
        const std::string value = t.FieldByName(field).AsString();
        const int c = no_case ? CompareTextL(value, prefix, prefix.size())
                              : CompareStrL(value, prefix, prefix.size());
        if (prefix.empty() ? value.empty() : !value.empty() && c == 0)
          first = t.FieldByName("Num").GetValue().AsInteger();
      }
      const unsigned options = kLocatePartialKey | (no_case ? kLocateCaseInsensitive : 0u);
      ASSERT_EQ(t.Locate(field, {Value::Text(prefix)}, options), first >= 0)
          << "step " << step << ": " << what;
      if (first >= 0) {
        ASSERT_EQ(t.FieldByName("Num").GetValue().AsInteger(), first)
            << "step " << step << ": " << what;
      }
    }
  }
  t.Close();
}

}  // namespace
}  // namespace hintarium::edb
