/*
 * Tests of TIndexList, run against scratch databases through TTableAccess or a connected manager.
 * Each test builds a table, changes it through appends, updates and deletes, then compares the
 * index arrays with orders worked out by hand or by a model, and calls Check for the invariants.
 * Several tests change t.idx on disk between opens to cover stale, foreign, broken or garbage
 * index files. Other tests cover the small-table throttle (with an injected tick source) and
 * progress reports (with a client that records them).
 */
#include "edb/tables/index_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "edb/tables/system_info.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

// Three user indexes over Titel and Zahl. Field names in the definitions match whatever their
// case. The ByZahl order checked below shows that the third entry lists descending fields, and
// CaseAndNullOrder shows that the fourth lists case-insensitive ones. When auto_indexes is set,
// the table also gets the "@" automatic indexes.
TTableSchema IndexedSchema(bool auto_indexes = false) {
  TTableSchema schema = Schema(
      "t", {Field("Titel", eftString, 20), Field("Zahl", eftInteger), Field("Text", eftMemo)});
  schema.Indexes = {{"ByTitle", "Titel", "", "", 0},
                    {"ByZahl", "Zahl;Titel", "zahl", "", 0},
                    {"NoCase", "Titel", "", "TITEL", 0}};
  schema.AutoIndexes = auto_indexes;
  return schema;
}

// An empty title is stored as a null Titel. Zahl runs 0, 1, 2, 0 … from the start of each call, so
// records appended by separate calls can share Zahl values.
void AppendTitles(TTableAccess& table, const std::vector<std::string>& titles) {
  int zahl = 0;
  for (const std::string& title : titles) {
    table.Append({{"Titel", title.empty() ? Value() : Value::Text(title)},
                  {"Zahl", Value::Integer(zahl++ % 3)}});
  }
}

// Array builds a stale index before it is read, so this also checks the rebuild. Null titles
// appear as "<null>".
std::vector<std::string> TitlesInOrder(TTableAccess& table, const std::string& index) {
  TIndexList& list = IndexListOf(table.Manager());
  std::vector<std::string> titles;
  for (int32_t record : list.Array(list.FindIndex(index))) {
    Value v = table.ReadValues(record)[0];
    titles.push_back(v.IsNull() ? "<null>" : v.AsText());
  }
  return titles;
}

using Strings = std::vector<std::string>;

// The plain table holds only the AutoInc index. Because AutoInc values grow with each append, its
// array follows the append order. With AutoIndexes, Text gets no automatic index, since memo
// fields can't be indexed (see the "unsupported field type" error below).
TEST(IndexList, ANewTableHasTheAutoIncIndexFirstAndTheAutomaticOnesWhenAsked) {
  ScratchDatabase db;
  CreateTables(db.Manager(),
               {Schema("plain", {Field("Titel", eftString, 20)}), IndexedSchema(true)});
  {
    TTableAccess table(db.Manager(), "plain", Client());
    TIndexList& list = IndexListOf(table.Manager());
    ASSERT_EQ(list.IndexCount(), 1);
    EXPECT_EQ(list.Header(0).Name, "@" + table.Manager().Header().AutoIncFieldName);
    EXPECT_EQ(list.Header(0).Options, kEdbIndexUnique);
    EXPECT_EQ(list.Header(0).FieldNumbers, std::vector<int32_t>{-1});
    EXPECT_FALSE(list.AutoIndexes());
    for (const char* title : {"c", "a", "b"}) table.Append({{"Titel", Value::Text(title)}});
    EXPECT_EQ(list.Array(0), (std::vector<int32_t>{0, 1, 2}));
  }
  TTableAccess table(db.Manager(), "t", Client());
  TIndexList& list = IndexListOf(table.Manager());
  Strings names;
  for (int32_t i = 0; i < list.IndexCount(); ++i) names.push_back(list.Header(i).Name);
  EXPECT_EQ(names, (Strings{"@" + table.Manager().Header().AutoIncFieldName, "@@Titel", "@Titel",
                            "@Zahl", "ByTitle", "ByZahl", "NoCase"}));
  EXPECT_EQ(list.Header(1).Options, kEdbIndexCaseInsensitive);
  EXPECT_TRUE(list.AutoIndexes());
}

// Titles d, b, e, a, c go to records 0 to 4. Sorted they are a(3), b(1), c(4), d(0), e(2). After
// Delete(2), record 4 ("c") becomes record 2, so ByTitle reads {3, 1, 2, 0}.
TEST(IndexList, ArraysStayInKeyOrderThroughAppendUpdateAndMoveTheLastDelete) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  TTableAccess table(db.Manager(), "t", Client());
  TIndexList& list = IndexListOf(table.Manager());
  const int32_t by_title = list.FindIndex("bytitle");
  AppendTitles(table, {"d", "b", "e", "a", "c"});
  EXPECT_EQ(list.Array(by_title), (std::vector<int32_t>{3, 1, 4, 0, 2}));
  // Deleting record 2 of 5: the former record 4 now is record 2 and keeps its place.
  table.Delete(2);
  EXPECT_EQ(list.Array(by_title), (std::vector<int32_t>{3, 1, 2, 0}));
  EXPECT_EQ(list.Array(0), (std::vector<int32_t>{0, 1, 3, 2}));  // RecordIDs 1, 2, 4, 5
  // Record 3 ("a") is moved to the end and then back near the front, so both directions of an
  // update move are tested.
  table.Update(3, {{"Titel", Value::Text("zz")}});
  EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"b", "c", "d", "zz"}));
  table.Update(3, {{"Titel", Value::Text("bb")}});
  EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"b", "bb", "c", "d"}));
  EXPECT_EQ(list.FindPosition(by_title, 3), 1);
  EXPECT_EQ(list.FindPosition(by_title, 2), 2);
  // ByZahl: Zahl descending, then Titel ascending.
  EXPECT_EQ(TitlesInOrder(table, "ByZahl"), (Strings{"b", "c", "bb", "d"}));
  // Each call restarts Zahl at 0, so these 30 records share Zahl and differ only in Titel, which
  // gives many equal keys.
  for (int i = 0; i < 30; ++i)
    AppendTitles(table, {std::string(1, static_cast<char>('a' + i % 7))});
  while (table.RecordCount() > 12) table.Delete(table.RecordCount() / 3);
  EXPECT_TRUE(list.Check().empty());
  // Deleting the last record moves no other record into its number, unlike the deletes above.
  table.Delete(table.RecordCount() - 1);
  EXPECT_TRUE(list.Check().empty());
}

// A fixed seed keeps the 600 mixed operations the same on every run. Titles of one to three copies
// of one of six letters give many duplicate keys.
TEST(IndexList, RandomChangesKeepEveryArrayEqualToAFreshBuild) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema(true)});
  TTableAccess table(db.Manager(), "t", Client());
  TIndexList& list = IndexListOf(table.Manager());
  std::mt19937 random(11);
  auto title = [&] { return std::string(1 + random() % 3, static_cast<char>('a' + random() % 6)); };
  for (int i = 0; i < 600; ++i) {
    const int32_t count = table.RecordCount();
    const int op = static_cast<int>(random() % 4);
    if (count > 0 && op == 0) {
      table.Delete(static_cast<int32_t>(random() % count));
    } else if (count > 0 && op == 1) {
      table.Update(static_cast<int32_t>(random() % count),
                   {{"Titel", Value::Text(title())}, {"Zahl", Value::Integer(random() % 5)}});
    } else {
      table.Append({{"Titel", Value::Text(title())}, {"Zahl", Value::Integer(random() % 5)}});
    }
  }
  ASSERT_GT(table.RecordCount(), 50);
  EXPECT_TRUE(list.Check().empty());
  std::vector<Strings> before;
  for (const char* name : {"ByTitle", "@@Titel", "NoCase"})
    before.push_back(TitlesInOrder(table, name));
  list.RebuildAll();
  // Titles are compared rather than record numbers, because records with equal keys may stand in
  // either order after a rebuild.
  std::vector<Strings> after;
  for (const char* name : {"ByTitle", "@@Titel", "NoCase"})
    after.push_back(TitlesInOrder(table, name));
  EXPECT_EQ(before, after);
}

// Appends while another index is current are placed on the index's next use; the array must
// be the one that placing them one by one gives: each before the keys equal to its own.
TEST(IndexList, AppendsPlacedLaterKeepTheOrderOfOneByOneInsertion) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  TTableAccess table(db.Manager(), "t", Client());
  TIndexList& list = IndexListOf(table.Manager());
  const int32_t by_title = list.FindIndex("ByTitle");
  std::vector<std::pair<std::string, int32_t>> model;  // (title, record) in index order
  // lower_bound puts each new entry before the entries with an equal title, which is the rule
  // SettleAppends must reproduce.
  auto place = [&](const std::string& title, int32_t record) {
    auto at =
        std::lower_bound(model.begin(), model.end(), title,
                         [](const auto& entry, const std::string& t) { return entry.first < t; });
    model.insert(at, {title, record});
  };
  auto expected = [&] {
    std::vector<int32_t> records;
    for (const auto& entry : model) records.push_back(entry.second);
    return records;
  };
  std::mt19937 random(5);
  auto title = [&] { return std::string(1 + random() % 2, static_cast<char>('a' + random() % 4)); };
  // Rounds 1, 3 and 5 update a record, and round 2 deletes one. Rounds 0 and 4 only append, so 40
  // appends wait and are settled all at once.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 40; ++i) {
      const std::string t = title();
      table.Append({{"Titel", Value::Text(t)}, {"Zahl", Value::Integer(i)}});
      place(t, table.RecordCount() - 1);
    }
    const int32_t count = table.RecordCount();
    if (round % 2 == 1) {  // an update of a record among the waiting appends
      // One of the last ten records is picked, so the update hits records that are still waiting
      // to be placed in ByTitle.
      const int32_t record = count - 1 - static_cast<int32_t>(random() % 10);
      const std::string t = title();
      table.Update(record, {{"Titel", Value::Text(t)}});
      auto old = std::find_if(model.begin(), model.end(),
                              [&](const auto& entry) { return entry.second == record; });
      if (old->first != t) {  // an unchanged key keeps its place
        model.erase(old);
        place(t, record);
      }
    } else if (round % 3 == 2) {  // a delete: the last record takes the deleted one's number
      // The model follows the table: the entry of the deleted record goes, and the entry of the
      // former last record takes over the deleted number.
      const int32_t record = static_cast<int32_t>(random() % count);
      table.Delete(record);
      std::erase_if(model, [&](const auto& entry) { return entry.second == record; });
      for (auto& entry : model) {
        if (entry.second == count - 1) entry.second = record;
      }
    }
    // Array settles the waiting appends before it returns, so the model and the index are compared
    // after settling.
    ASSERT_EQ(list.Array(by_title), expected()) << "round " << round;
  }
  EXPECT_EQ(list.Array(by_title), expected());
  EXPECT_TRUE(list.Check().empty());
}

// Records 0 to 3 hold "apple", null, "Apple" and "banana". Only NoCase treats records 0 and 2 as
// equal keys.
TEST(IndexList, CaseAndNullOrder) {
  ScratchDatabase db;
  TTableSchema schema = IndexedSchema();
  schema.Indexes.push_back({"Desc", "Titel", "", "", kEdbIndexDescending});
  CreateTables(db.Manager(), {schema});
  TTableAccess table(db.Manager(), "t", Client());
  AppendTitles(table, {"apple", "", "Apple", "banana"});
  TIndexList& list = IndexListOf(table.Manager());
  const TIndexKey& with_case = list.Key(list.FindIndex("ByTitle"));
  const TIndexKey& no_case = list.Key(list.FindIndex("NoCase"));
  EXPECT_NE(with_case.Compare(list.RecordKey(list.FindIndex("ByTitle"), 0).data(),
                              list.RecordKey(list.FindIndex("ByTitle"), 2).data()),
            0);
  EXPECT_EQ(no_case.Compare(list.RecordKey(list.FindIndex("NoCase"), 0).data(),
                            list.RecordKey(list.FindIndex("NoCase"), 2).data()),
            0);
  // A null Titel sorts first in ascending order.
  EXPECT_EQ(TitlesInOrder(table, "ByTitle").front(), "<null>");
  // The descending index is the ascending order reversed, with null last. Its middle entries are
  // taken from ByTitle, because the order between "apple" and "Apple" is the collation's.
  EXPECT_EQ(TitlesInOrder(table, "Desc"), (Strings{"banana", TitlesInOrder(table, "ByTitle")[2],
                                                   TitlesInOrder(table, "ByTitle")[1], "<null>"}));
}

// Rewrites the stored change counter of t.idx.
void SetIdxCounter(ScratchDatabase& db, int32_t counter) {
  // Only the first four bytes, the ChangeCounter slot, are replaced; the headers and arrays stay
  // as they were.
  std::string idx = db.Read("t.idx");
  std::memcpy(idx.data(), &counter, 4);
  db.Write("t.idx", idx);
}

TEST(IndexList, AStaleIdxIsRebuiltWithTheUsersIndexesKept) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  int32_t counter = 0;
  {
    TTableAccess table(db.Manager(), "t", Client());
    AppendTitles(table, {"d", "b", "e", "a", "c"});
    counter = table.Manager().Header().ChangeCounter;
  }
  const std::string good = db.Read("t.idx");
  EXPECT_EQ(I32At(good, 0), counter);
  // Four stored indexes: AutoInc plus the three user indexes.
  EXPECT_EQ(I32At(good, 4), 4);
  // One less than the table's counter, and arrays that say otherwise: ignored and rebuilt.
  std::string stale = good;
  // The arrays fill the tail of the file: 4 indexes × 5 records × 4 bytes, so 80 bytes.
  const size_t arrays = stale.size() - 4 * 5 * 4;
  for (size_t i = 0; i < 4 * 5; ++i) {
    int32_t wrong = static_cast<int32_t>(i % 5);
    std::memcpy(stale.data() + arrays + 4 * i, &wrong, 4);
  }
  db.Write("t.idx", stale);
  // Headers that decode but a counter that doesn't match make Load keep the definitions and
  // rebuild every array, ignoring the wrong arrays.
  SetIdxCounter(db, counter - 1);
  {
    TTableAccess table(db.Manager(), "t", Client());
    TIndexList& list = IndexListOf(table.Manager());
    EXPECT_EQ(list.IndexCount(), 4);
    EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(list.Check().empty());
  }
  // The close writes the same counter and the same sorted arrays, so the file matches the good
  // copy byte for byte.
  EXPECT_EQ(db.Read("t.idx"), good);  // written again at close

  // Arrays that are no permutation under a matching counter are rebuilt too.
  std::string broken = good;
  // 0xFF bytes turn the first two entries of the first array into negative record numbers.
  // ReadArrays rejects them and Load rebuilds, even though the counter matches.
  std::memset(broken.data() + arrays, 0xFF, 8);
  db.Write("t.idx", broken);
  {
    TTableAccess table(db.Manager(), "t", Client());
    EXPECT_TRUE(IndexListOf(table.Manager()).Check().empty());
    EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"a", "b", "c", "d", "e"}));
  }
}

// Another program's .idx with a matching counter but arrays in its own order (another
// collation): a search would miss records, so each array out of our order is rebuilt on open,
// and a read-only open leaves the file as it was.
TEST(IndexList, ArraysInAnotherOrderAreRebuiltOnOpen) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  {
    TTableAccess table(db.Manager(), "t", Client());
    AppendTitles(table, {"d", "b", "e", "a", "c"});
  }
  std::string foreign = db.Read("t.idx");
  const size_t arrays = foreign.size() - 4 * 5 * 4;
  // Physical order passes ReadArrays because it is a permutation. Only the order check on first
  // use can catch it.
  for (size_t i = 0; i < 4 * 5; ++i) {  // every array in physical order: a permutation, not sorted
    int32_t record = static_cast<int32_t>(i % 5);
    std::memcpy(foreign.data() + arrays + 4 * i, &record, 4);
  }
  db.Write("t.idx", foreign);
  TTableClientSettings read_only = Client();
  read_only.ReadOnly = true;
  {
    TTableAccess table(db.Manager(), "t", read_only);
    TIndexList& list = IndexListOf(table.Manager());
    EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(list.Check().empty());
    const int32_t by_title = list.FindIndex("ByTitle");
    // FindPosition searches by key, so it finds each record only in an array that was sorted
    // again.
    for (int32_t record = 0; record < 5; ++record) {
      int32_t position = list.FindPosition(by_title, record);
      ASSERT_GE(position, 0) << record;
      EXPECT_EQ(list.Array(by_title)[static_cast<size_t>(position)], record);
    }
  }
  // WriteIndexFile returns at once for a read-only table, so the re-sorted arrays never reach the
  // file.
  EXPECT_EQ(db.Read("t.idx"), foreign) << "read only: nothing written";
}

TEST(IndexList, RecordsWrittenBeforeTheirTableHeaderDoNotMeetATrustedIdx) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  {
    TTableAccess table(db.Manager(), "t", Client());
    AppendTitles(table, {"d", "b", "e", "a", "c"});
  }
  // A copy of .dat taken before the change, for comparing the leading bytes of the crashed copy.
  const std::string dat = db.Read("t.dat");
  TTableAccess table(db.Manager(), "t", Client());
  // This is the first change after the close wrote .idx, so MarkIndexFileStale puts the stale
  // stamp into t.idx.
  table.Update(0, {{"Titel", Value::Text("aa")}});
  // The log reaches .dat, then the process dies before the table header is written.
  table.Manager().Log()->FlushBuffers(table.RecordCount());
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    // Copying the files under another table name stands for a process that died at this point:
    // records in .dat, old counter, spoiled stamp in .idx.
    db.Write(std::string("crash") + ext, db.Read(std::string("t") + ext));
  }
  EXPECT_EQ(db.Read("crash.dat").substr(0, 284), dat.substr(0, 284));  // old ChangeCounter
  TTableAccess crashed(db.Manager(), "crash", Client());
  // The spoiled stamp matches no counter, so the arrays are rebuilt and the updated "aa" is found
  // in its place.
  EXPECT_EQ(TitlesInOrder(crashed, "ByTitle"), (Strings{"a", "aa", "b", "c", "e"}));
  EXPECT_TRUE(IndexListOf(crashed.Manager()).Check().empty());
}

TEST(IndexList, GarbageIdxGivesTheAutomaticIndexesAndReadOnlyWritesNothing) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  {
    TTableAccess table(db.Manager(), "t", Client());
    AppendTitles(table, {"d", "b", "e"});
  }
  std::string garbage(300, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 91 + 7);
  // A 16-byte header whose index count has no header bytes behind it. Decoding must stop when the
  // data runs out.
  const std::string huge_count = std::string("\0\0\0\0\xff\xff\xff\x7f", 8) + std::string(8, '\0');
  // Besides the two crafted files, a single byte (shorter than the 16-byte header) and an empty
  // file are tried. Each one leaves Load with no readable definitions, so only the AutoInc index
  // is recreated.
  for (const std::string& idx : {garbage, huge_count, std::string("\x01", 1), std::string()}) {
    db.Write("t.idx", idx);
    {
      TTableClientSettings read_only = Client();
      read_only.ReadOnly = true;
      TTableAccess table(db.Manager(), "t", read_only);
      TIndexList& list = IndexListOf(table.Manager());
      ASSERT_EQ(list.IndexCount(), 1);  // the user's definitions were unreadable
      EXPECT_EQ(list.Array(0), (std::vector<int32_t>{0, 1, 2}));
    }
    // The read-only open rebuilt in memory but wrote nothing.
    EXPECT_EQ(db.Read("t.idx"), idx);
    {
      TTableAccess table(db.Manager(), "t", Client());
      EXPECT_EQ(IndexListOf(table.Manager()).IndexCount(), 1);
    }
    // A writable open saves the recreated list at once, with one stored index.
    EXPECT_EQ(I32At(db.Read("t.idx"), 4), 1);  // rewritten at open
  }
}

TEST(IndexList, DefinitionsTemporaryIndexesAndTheirErrors) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  TTableAccess table(db.Manager(), "t", Client());
  TIndexList& list = IndexListOf(table.Manager());
  AppendTitles(table, {"b", "a"});
  const std::string add = "Error in TEasyDataManager.InternalAddIndex - ";
  EXPECT_NE(MessageOf([&] {
              list.AddIndex("X", "Titel;Nix", "", "", 0, false);
            }).find("Cannot add index. Field 'Nix' not found"),
            std::string::npos);
  EXPECT_EQ(MessageOf([&] { list.AddIndex("", "Titel", "", "", 0, false); }),
            add + "name is empty.");
  // A 256-character name is beyond the length limit the message states.
  EXPECT_EQ(MessageOf([&] { list.AddIndex(std::string(256, 'n'), "Titel", "", "", 0, false); }),
            add + "name length > .253");
  EXPECT_EQ(MessageOf([&] { list.AddIndex("X", ";", "", "", 0, false); }),
            add + "empty field name list");
  EXPECT_EQ(MessageOf([&] { list.AddIndex("bytitle", "Zahl", "", "", 0, false); }),
            add + "index \"bytitle\" already exists!");
  EXPECT_EQ(MessageOf([&] { list.AddIndex("M", "Text", "", "", 0, false); }),
            add + "unsupported field type!");
  EXPECT_EQ(list.IndexCount(), 4);

  // Titel given as a descending field sorts "b" before "a", as TitlesInOrder shows below.
  EXPECT_EQ(list.CreateTemporaryIndex("Titel", "Titel", ""), "$_IDX_0");
  EXPECT_EQ(list.CreateTemporaryIndex("Zahl", "", ""), "$_IDX_1");
  // Indexes 0 to 3 exist and the two temporaries took 4 and 5, so "@@mine" gets number 6.
  EXPECT_EQ(list.AddIndex("@@mine", "Zahl", "", "", 0, false), 6);  // any name is accepted
  // Stored: the four indexes above plus "@@mine". The two "$_IDX_" ones are skipped.
  EXPECT_EQ(I32At(db.Read("t.idx"), 4), 5);                         // "$" indexes are not stored
  EXPECT_EQ(TitlesInOrder(table, "$_IDX_0"), (Strings{"b", "a"}));

  const std::string del = "Error in TEasyDataManager.DeleteIndex - ";
  EXPECT_EQ(MessageOf([&] { list.DeleteIndex("", false); }), del + "name is empty.");
  EXPECT_EQ(MessageOf([&] { list.DeleteIndex("nix", false); }),
            del + "index \"nix\" doesn't exist!");
  EXPECT_EQ(MessageOf([&] { list.DeleteIndex(list.Header(0).Name, false); }),
            del + "index \"" + list.Header(0).Name + "\" cannot be deleted.");
  // Removing index 1 moves the later indexes down one number: NoCase goes from 3 to 2.
  EXPECT_EQ(list.DeleteIndex("BYTITLE", false), 1);
  EXPECT_EQ(list.FindIndex("NoCase"), 2);
  EXPECT_EQ(I32At(db.Read("t.idx"), 4), 4);
}

TEST(IndexList, SmallTablesUnderABurstKeepOnlyTheCurrentIndex) {
  uint32_t now = 100000;
  // The tick source always returns the same time, so every call counts as less than 1000 ms after
  // the one before.
  SetTickCountSourceForTesting([&] { return now; });
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  {
    TTableAccess table(db.Manager(), "t", Client());
    TIndexList& list = IndexListOf(table.Manager());
    AppendTitles(table, {"d", "b", "e"});
    const int32_t by_title = list.FindIndex("ByTitle");
    // Three appends and 98 updates: 100 calls came less than a second after the one before.
    for (int i = 0; i < 98; ++i) table.Update(i % 3, {{"Zahl", Value::Integer(i)}});
    // Zahl-only updates leave ByTitle built even after the long burst.
    EXPECT_TRUE(list.Built(by_title));
    table.Update(0, {{"Titel", Value::Text("z")}});
    // A Titel change after the burst leaves ByTitle for a later rebuild, while index 0, the
    // current one, is kept up to date.
    EXPECT_FALSE(list.Built(by_title));
    EXPECT_TRUE(list.Built(0));                                            // the current index
    EXPECT_EQ(TitlesInOrder(table, "ByTitle"), (Strings{"b", "e", "z"}));  // rebuilt when used
    // Calls 1000 ms apart don't count as a burst, so the next update keeps ByTitle in order again.
    now += 1000;  // a pause resets the count
    table.Update(1, {{"Titel", Value::Text("a")}});
    EXPECT_TRUE(list.Built(by_title));
    EXPECT_TRUE(list.Check().empty());
  }
  // Restoring the default source keeps the fake clock out of the other tests.
  SetTickCountSourceForTesting({});
}

// A dataset that records the progress reports it is given.
struct ProgressClient : TTableClientSettings {
  // Each report as (percent, start, finish), in the order the calls came.
  std::vector<std::tuple<int, bool, bool>> reports;
  void BuildIndexesProgress(int percent, bool start, bool finish) override {
    reports.emplace_back(percent, start, finish);
  }
};

TEST(IndexList, BuildsReportProgressOnceSwitchedOn) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {IndexedSchema()});
  ProgressClient client;
  // Connecting to the manager directly lets the test append raw record images without
  // TTableAccess.
  TEasyDataManager* manager = TEasyDataManager::aaGetDataManager("t", &db.Manager());
  ASSERT_EQ(manager->ConnectDataset(client), kOpenOk);
  TIndexList& list = IndexListOf(*manager);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> image = manager->NewRecordImage();
    image[static_cast<size_t>(i % 20)] = static_cast<uint8_t>('a' + i % 26);
    // Field 0 is marked not null, so each record gets a key from the bytes set above.
    TRecordImage(manager->Layout(), image.data()).SetNull(0, false);
    // A blob record is added beside each record before the record image is appended.
    manager->Blobs()->AddRecord();
    manager->AppendRecord(image.data(), 0);
  }
  // Progress reporting is still off here, so building "Quiet" must not report.
  list.AddIndex("Quiet", "Titel", "", "", 0, true);
  EXPECT_TRUE(client.reports.empty());
  list.SetProgressReporting(true);
  // Once reporting is on, a build reports a start at 0 and a finish at 100.
  list.AddIndex("Loud", "Titel", "", "", kEdbIndexDescending, true);
  ASSERT_GE(client.reports.size(), 2u);
  EXPECT_EQ(client.reports.front(), std::make_tuple(0, true, false));
  EXPECT_EQ(client.reports.back(), std::make_tuple(100, false, true));
  client.reports.clear();
  // RebuildAll builds without per-index reports and gives one finish report when done.
  list.RebuildAll();  // no reports while rebuilding, one finish report after
  EXPECT_EQ(client.reports, (std::vector<std::tuple<int, bool, bool>>{{100, false, true}}));
  EXPECT_TRUE(list.Check().empty());
  // The dataset is disconnected from the manager once the test is done with it.
  manager->DisconnectDataset(client);
}

}  // namespace
}  // namespace hintarium::edb
