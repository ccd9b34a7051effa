/*
 * Tests TransferIntoEdbBase and TestEdbBase against FakeBaseTables, where each table is a
 * recording memory dataset keyed by file and table name, and a journal records every open and
 * close. The fixture sets up the same merge cases as the test on a real file, plus an undated
 * issue record with no base match. An empty "hintarium.edb" in a scratch folder lets the base
 * test's file check pass.
 */
#include "update/edb_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "update/fake_update_run_ui.h"
#include "update/transfer_test_support.h"

namespace hintarium {
namespace {

using namespace transfer_test;

// A base row as the demo base writes it, but with only these six fields. udate may be an empty
// Value, which means no "UDate".
Row EdbRecord(const std::string& title, double adate, Value udate) {
  return {{"Titel", T(title)}, {"Text", T(title + " base")},
          {"ADate", F(adate)}, {"UDate", udate},
          {"Flag", I(1)},      {"Seite", T("3")}};
}

// Adds "System" and sets "Datum" to the same day as "ADate".
Row EdbConsole(const std::string& title, const std::string& system, double adate, Value udate) {
  Row row = EdbRecord(title, adate, udate);
  row["System"] = T(system);
  row["Datum"] = D(adate);
  return row;
}

// An .edb base of memory tables in a folder that holds a "hintarium.edb" file.
class EdbTransferTest : public ::testing::Test {
 protected:
  EdbTransferTest() : folder_(scratch_.path() + "/"), file_(folder_ + "hintarium.edb") {
    // The empty file is only there for the file check; the tables themselves live in tables_.
    scratch_.Write("hintarium.edb", "");
    std::vector<Row> news;
    for (const char* title : {"Alpha", "Beta", "Gamma", "Kappa", "Delta", "Epsilon"}) {
      news.push_back({{"Titel", T(title)},
                      {"Text", T(std::string(title) + " issue")},
                      {"Date", D(kIssueDate)},
                      {"Seite", T("12")}});
    }
    news.push_back({{"Titel", T("Undated")}, {"Text", T("Undated issue")}, {"Seite", T("13")}});
    // No date and no base match, so it is added with "ADate" 0.
    news.push_back(
        {{"Titel", T("Undated new")}, {"Text", T("Undated new issue")}, {"Seite", T("13")}});
    Issue(IssueTable::kNews, IssueCheatColumns(), news);
    std::vector<Row> walks;
    for (const char* title : {"Walk A", "Walk B", "Walk C"}) {
      walks.push_back({{"Titel", T(title)},
                       {"Text", T(std::string(title) + " issue")},
                       {"Date", D(kIssueDate)},
                       {"Seite", T("40")}});
    }
    Issue(IssueTable::kWalks, IssueCheatColumns(), walks);
    std::vector<Row> kons;
    for (auto [title, system] : {std::pair{"Crash", "Playstation"},
                                 {"Spyro", "playstation"},
                                 {"Sonic", "Saturn"},
                                 {"Mario", "Nintendo 64"},
                                 {"Rayman", "Playstation"}}) {
      kons.push_back(IssueConsoleRow(title, system));
    }
    Issue(IssueTable::kKons, IssueConsoleColumns(), kons);

    Table("cheat", EdbCheatColumns(),
          {EdbRecord("Alpha", kOlder, Value()), EdbRecord("Beta", kOlder, F(kIssueDate)),
           EdbRecord("Gamma", kIssueDate, Value()), EdbRecord("Kappa", kOlder, F(kNewer)),
           EdbRecord("delta", kOlder, Value()), EdbRecord("Undated", 0.5, Value())});
    Table("walk", EdbCheatColumns(),
          {EdbRecord("Walk A", kOlder, F(kNewer)), EdbRecord("Walk C", kIssueDate, Value())});
    Table("konsole", EdbKonsoleColumns(),
          {EdbConsole("Crash", "Playstation 1", kOlder, Value()),
           EdbConsole("Sonic", "Dreamcast", kOlder, Value()),
           EdbConsole("Mario", "Nintendo 64", kOlder, F(kIssueDate))});
    Table("update", EdbUpdateColumns(), {{{"Issue", T("Hintarium 08/2006")}, {"Ok", T("Yes")}}});
  }

  // Rows are put into the dataset's field order before they are added, so a Row may list its
  // fields in any order.
  void Issue(IssueTable table, const Columns& columns, const std::vector<Row>& rows) {
    RecordingDataset& dataset = tables_.Add(tables_.IssueKey(table), MemoryFields(columns));
    for (const Row& row : rows) dataset.AddRecord(InFieldOrder(dataset, row));
  }
  void Table(const std::string& name, const Columns& columns, const std::vector<Row>& rows) {
    // Keyed by file_, the same path EdbDatabaseFile builds from folder_.
    RecordingDataset& dataset =
        tables_.Add(FakeBaseTables::EdbKey(file_, name), MemoryFields(columns));
    for (const Row& row : rows) dataset.AddRecord(InFieldOrder(dataset, row));
  }
  std::vector<Row> Read(const std::string& name) {
    return ReadRows(tables_.Get(FakeBaseTables::EdbKey(file_, name)));
  }
  void Transfer() { TransferIntoEdbBase(tables_, folder_, progress_); }

  ScratchFolder scratch_;
  std::string folder_;
  std::string file_;
  FakeBaseTables tables_;
  RecordingProgressBar progress_;
};

TEST_F(EdbTransferTest, Cheats) {
  Transfer();
  std::vector<Row> cheat = Read("cheat");
  // 6 base rows + Delta, Epsilon and Undated new = 9.
  ASSERT_EQ(cheat.size(), 9u);  // Delta, Epsilon and the undated new one added
  Row alpha = RowWith(cheat, "Alpha");
  EXPECT_EQ(Text(alpha, "Text"), "Alpha issue");
  EXPECT_EQ(alpha.at("UDate"), F(kIssueDate));
  EXPECT_EQ(Number(alpha, "ADate"), kOlder);
  // "Flag" is read as text here; the "1" is kept from the base row.
  EXPECT_EQ(Text(alpha, "Flag"), "1");
  // "UDate" equal, "ADate" equal, "UDate" newer, other letter case, no issue date: unchanged.
  for (const char* kept : {"Beta", "Gamma", "Kappa", "delta", "Undated"}) {
    EXPECT_EQ(Text(RowWith(cheat, kept), "Text"), std::string(kept) + " base");
  }
  Row added = RowWith(cheat, "Delta");
  Row expected = {{"Titel", T("Delta")},    {"Text", T("Delta issue")},
                  {"ADate", F(kIssueDate)}, {"Flag", I(2)},
                  {"NoteFlag", T("No")},    {"FileFlag", T("No")},
                  {"FileFlag1", T("No")},   {"Graphicflag", T("No")},
                  {"wieoft", I(0)},         {"favorit", I(0)},
                  {"rate", I(0)},           {"Seite", T("12")}};
  EXPECT_EQ(added, expected);
  // With no issue date, "ADate" becomes 0.
  EXPECT_EQ(RowWith(cheat, "Undated new").at("ADate"), F(0));
}

TEST_F(EdbTransferTest, WalkthroughsKnowNoUpdateDateTest) {
  Transfer();
  std::vector<Row> walk = Read("walk");
  // 2 base rows + Walk B = 3.
  ASSERT_EQ(walk.size(), 3u);
  Row a = RowWith(walk, "Walk A");  // "UDate" newer than the issue, "ADate" older: replaced
  EXPECT_EQ(Text(a, "Text"), "Walk A issue");
  EXPECT_EQ(a.at("UDate"), F(kIssueDate));
  EXPECT_EQ(Text(RowWith(walk, "Walk C"), "Text"), "Walk C base");
  Row b = RowWith(walk, "Walk B");
  // "2No040" is "Flag" 2, "FileFlag1" "No", "rate" 0 and "Seite" "40" joined together.
  EXPECT_EQ(Text(b, "Flag") + Text(b, "FileFlag1") + Text(b, "rate") + Text(b, "Seite"), "2No040");
}

TEST_F(EdbTransferTest, ConsoleCheatsMapPlaystationForKeyAndValue) {
  Transfer();
  std::vector<Row> konsole = Read("konsole");
  // 3 base rows + Spyro, Sonic on "Saturn" and Rayman = 6.
  ASSERT_EQ(konsole.size(), 6u);
  Row crash = RowWith(konsole, "Crash", "Playstation 1");
  EXPECT_EQ(Text(crash, "Text"), "Crash issue");
  EXPECT_EQ(crash.at("UDate"), F(kIssueDate));
  EXPECT_EQ(crash.at("Datumup"), D(kIssueDate));
  EXPECT_EQ(Number(crash, "ADate"), kOlder);
  EXPECT_EQ(RowWith(konsole, "Rayman").at("System"), T("Playstation 1"));
  EXPECT_EQ(RowWith(konsole, "Spyro").at("System"), T("playstation"));  // case differs: kept
  EXPECT_EQ(Text(RowWith(konsole, "Sonic", "Dreamcast"), "Text"), "Sonic base");
  Row saturn = RowWith(konsole, "Sonic", "Saturn");
  EXPECT_EQ(saturn.at("Datum"), D(kIssueDate));
  // "art" comes from the issue row that IssueConsoleRow builds.
  EXPECT_EQ(saturn.at("art"), T("Cheat"));
  EXPECT_FALSE(Has(saturn, "UDate") || Has(saturn, "Datumup"));
  EXPECT_EQ(Text(RowWith(konsole, "Mario"), "Text"), "Mario base");  // "UDate" equal
}

TEST_F(EdbTransferTest, RecordsTheIssueAndChangesNothingTheSecondTime) {
  Transfer();
  std::vector<Row> update = Read("update");
  ASSERT_EQ(update.size(), 2u);
  EXPECT_EQ(update[1], (Row{{"Issue", T("Hintarium 09/2006")}, {"Ok", T("Yes")}}));

  std::vector<Row> cheat = Read("cheat"), walk = Read("walk"), konsole = Read("konsole");
  // Sets "Ok" of the last update row, the one just added, to "No". The second run must find that
  // row by name and set it to "Yes" again, so "update" matches the first read.
  RecordingDataset& table = tables_.Get(FakeBaseTables::EdbKey(file_, "update"));
  table.Open();
  table.Last();
  table.Edit();
  table.FieldByName("Ok").SetAsString("No");
  table.Post();
  table.Close();

  Transfer();
  // No later dates remain and every added title now exists, so the content tables stay unchanged.
  EXPECT_EQ(Read("cheat"), cheat);
  EXPECT_EQ(Read("walk"), walk);
  EXPECT_EQ(Read("konsole"), konsole);
  EXPECT_EQ(Read("update"), update);
}

TEST_F(EdbTransferTest, OpensAndClosesInTheTransfersOrder) {
  Transfer();
  // Each base table opens before its issue table, and all base tables close before the issue
  // tables, between the lists' close and reopen.
  EXPECT_EQ(tables_.journal,
            (std::vector<std::string>{"close lists", "open cheat", "open news.mti", "open walk",
                                      "open walks.mti", "open konsole", "open kons.mti",
                                      "open update", "close cheat", "close walk", "close konsole",
                                      "close update", "close news.mti", "close walks.mti",
                                      "close kons.mti", "reopen lists"}));
}

TEST_F(EdbTransferTest, ProgressOfThePasses) {
  Transfer();
  // news: 8 records, maximum 8; walks: 3, maximum 2; kons: 5, maximum 4.
  std::vector<std::string> maxima;
  for (const std::string& call : progress_.calls) {
    if (call.starts_with("max")) maxima.push_back(call);
  }
  // Three passes give three maxima, in the order cheats, walks, consoles.
  EXPECT_EQ(maxima, (std::vector<std::string>{"max 8", "max 2", "max 4"}));
}

TEST_F(EdbTransferTest, AFailingTransferLeavesThePostedRecordsAndClosesItsTables) {
  // "konsole" fails to open after cheat, news, walk and walks have opened. The lists must still be
  // reopened and the base tables already opened must be closed.
  tables_.Get(FakeBaseTables::EdbKey(file_, "konsole")).fail_open = true;
  EXPECT_THROW(Transfer(), Exception);
  EXPECT_EQ(tables_.journal.back(), "reopen lists");
  EXPECT_FALSE(tables_.Get(FakeBaseTables::EdbKey(file_, "cheat")).Active());
  EXPECT_FALSE(tables_.Get(FakeBaseTables::EdbKey(file_, "walk")).Active());
}

TEST_F(EdbTransferTest, TestEdbBaseNeedsTheDatabaseFile) {
  TestEdbBase(tables_, folder_);
  // Only "update" is opened, and it is closed right away.
  EXPECT_EQ(tables_.journal, (std::vector<std::string>{"open update", "close update"}));

  // No "hintarium.edb": fails before the database is asked for, so none is made there.
  ScratchFolder empty;
  EXPECT_THROW(TestEdbBase(tables_, empty.path() + "/"), Exception);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  // A missing subfolder fails the same way.
  EXPECT_THROW(TestEdbBase(tables_, empty.path() + "/missing/"), Exception);

  // The file's name may differ in letter case.
  ScratchFolder other;
  other.Write("HINTARIUM.EDB", "");
  // The name found on disk is returned with its own letter case.
  EXPECT_EQ(EdbDatabaseFile(other.path() + "/"), other.path() + "/HINTARIUM.EDB");
}

TEST(MapSystemNameTest, OnlyPlaystationExactly) {
  EXPECT_EQ(MapSystemName("Playstation"), "Playstation 1");
  EXPECT_EQ(MapSystemName("PlayStation"), "PlayStation");
  EXPECT_EQ(MapSystemName("Playstation 2"), "Playstation 2");
}

}  // namespace
}  // namespace hintarium
