/*
 * Tests the three .mti transfers and TestMtiBase on memory tables and on real .mti files, with
 * each test run once per backend. The fixture builds the issue folder with seven cheats, three
 * walkthroughs and four console entries, all dated kIssueDate and all with text ending in "
 * issue". Each test then creates base tables whose texts end in " base", runs a transfer and reads
 * the rows back to tell replaced, kept and added rows apart. Most tests also run the transfer a
 * second time to check what repeating it changes. A final test, outside the parameterized suite,
 * checks the open and close journal of the memory fake.
 */
#include "update/mti_transfer.h"

#include <gtest/gtest.h>

#include "update/fake_update_run_ui.h"
#include "update/transfer_test_support.h"

namespace hintarium {
namespace {

using namespace transfer_test;

// Runs every rule on memory tables and on real .mti table files alike.
class MtiTransferTest : public ::testing::TestWithParam<BackendKind> {
 protected:
  // The backend comes from the test parameter, and the issue is written before any test body runs,
  // so every test starts from the same issue tables.
  MtiTransferTest() : backend_(MakeBackend(GetParam())) { CreateIssue(); }

  // Joins by plain concatenation, so BaseFolder must already end with its separator.
  std::string Base(const std::string& name) const { return backend_->BaseFolder() + name; }
  std::vector<Row> Read(const std::string& name) { return backend_->Read(Base(name)); }
  void Create(const std::string& name, const Columns& columns, const std::vector<Row>& rows) {
    backend_->Create(Base(name), columns, rows);
  }

  // Titles of the issue's cheats; "Delta" differs only in case from a base's "delta".
  void CreateIssue() {
    std::vector<Row> news;
    for (const char* title : {"Alpha", "Beta", "Gamma", "Theta", "Kappa", "Delta", "Epsilon"}) {
      // The " issue" suffix is what later checks use to tell a row taken from the issue from one
      // left by the base.
      news.push_back({{"Titel", T(title)},
                      {"Text", T(std::string(title) + " issue")},
                      {"Date", D(kIssueDate)},
                      {"Seite", T("12")}});
    }
    backend_->Create(backend_->IssueFolder() + "news.mti", IssueCheatColumns(), news);
    std::vector<Row> walks;
    for (const char* title : {"Walk A", "Walk B", "Walk C"}) {
      walks.push_back({{"Titel", T(title)},
                       {"Text", T(std::string(title) + " issue")},
                       {"Date", D(kIssueDate)},
                       {"Seite", T("40")}});
    }
    backend_->Create(backend_->IssueFolder() + "walks.mti", IssueCheatColumns(), walks);
    std::vector<Row> kons;
    // Each console title comes with a system, because konsole rows are matched by title and system
    // together, as the two Sonic rows show.
    for (auto [title, system] : {std::pair{"Mario", "Playstation"},
                                 {"Zelda", "Nintendo 64"},
                                 {"Sonic", "Saturn"},
                                 {"Kirby", "Gameboy"}}) {
      kons.push_back(IssueConsoleRow(title, system));
    }
    backend_->Create(backend_->IssueFolder() + "kons.mti", IssueConsoleColumns(), kons);
  }

  std::unique_ptr<Backend> backend_;
  RecordingProgressBar progress_;
};

// BackendName gives each instantiation a readable suffix, so a failure shows which backend it came
// from.
INSTANTIATE_TEST_SUITE_P(Tables, MtiTransferTest,
                         ::testing::Values(BackendKind::kMemory, BackendKind::kMtiFiles),
                         BackendName);

// Base rows get the " base" suffix, the counterpart of the issue's " issue".
Row Cheat2001(const std::string& title, double date, const std::string& flag) {
  return {{"Titel", T(title)}, {"Text", T(title + " base")}, {"Date", D(date)}, {"Flag", T(flag)}};
}

TEST_P(MtiTransferTest, Base2001FlagsExactlyThisIssuesCheatsAndRebuildsNew) {
  // Alpha is older, so it is replaced. Beta has an equal date and Gamma a newer one, so both are
  // kept. "delta" differs in case, so Delta is added. Old carries flag "2", which must fall back
  // to "1".
  Create("cheat.mti", Cheat2001Columns(),
         {Cheat2001("Alpha", kOlder, "1"), Cheat2001("Beta", kIssueDate, "1"),
          Cheat2001("Gamma", kNewer, "1"), Cheat2001("delta", kOlder, "1"),
          Cheat2001("Old", kOlder, "2")});
  // new.mti starts with a row the transfer must clear.
  Create("new.mti", New2001Columns(),
         {{{"Titel", T("Stale")}, {"Text", T("from the last issue")}}});

  TransferInto2001Base(backend_->Tables(), backend_->BaseFolder(), progress_);

  std::vector<Row> cheat = Read("cheat.mti");
  // 9 rows: the five base rows, plus Theta, Kappa, Delta and Epsilon added from the issue.
  ASSERT_EQ(cheat.size(), 9u);
  Row alpha = RowWith(cheat, "Alpha");
  EXPECT_EQ(Text(alpha, "Text"), "Alpha issue");
  EXPECT_EQ(Number(alpha, "Date"), kIssueDate);
  // Added or replaced by this issue: "2"; everything else, the old "2" included: "1".
  for (const Row& row : cheat) {
    // A row counts as this issue's exactly when its text came from the issue, whether it was added
    // or replaced.
    bool this_issue = Text(row, "Text").ends_with(" issue");
    EXPECT_EQ(Text(row, "Flag"), this_issue ? "2" : "1") << Text(row, "Titel");
  }
  EXPECT_EQ(Text(RowWith(cheat, "Beta"), "Text"), "Beta base");    // equal date
  EXPECT_EQ(Text(RowWith(cheat, "Gamma"), "Text"), "Gamma base");  // newer date
  EXPECT_EQ(Text(RowWith(cheat, "delta"), "Text"), "delta base");
  EXPECT_EQ(Number(RowWith(cheat, "Delta"), "Date"), kIssueDate);

  std::vector<Row> latest = Read("new.mti");
  // new.mti is rebuilt from all seven issue cheats, including Beta and Gamma, whose base rows kept
  // their own text in cheat.mti.
  ASSERT_EQ(latest.size(), 7u);
  EXPECT_TRUE(RowsWith(latest, "Stale").empty());
  for (const char* title : {"Alpha", "Beta", "Gamma", "Theta", "Kappa", "Delta", "Epsilon"}) {
    EXPECT_EQ(Text(RowWith(latest, title), "Text"), std::string(title) + " issue");
  }

  // The same issue again: the flags of the first run fall back to "1" and none is set again.
  TransferInto2001Base(backend_->Tables(), backend_->BaseFolder(), progress_);
  std::vector<Row> again = Read("cheat.mti");
  ASSERT_EQ(again.size(), 9u);
  for (const Row& row : again) EXPECT_EQ(Text(row, "Flag"), "1") << Text(row, "Titel");
  EXPECT_EQ(Read("new.mti").size(), 7u);
}

// `udate` may be the null Value(), which tests the cases where "UDate" is unset against those
// where it is set.
Row V1Cheat(const std::string& title, double date, Value udate) {
  return {{"Titel", T(title)},
          {"Text", T(title + " base")},
          {"Date", D(date)},
          {"UDate", udate},
          {"Flag", T("1")}};
}

// An undated issue cheat goes in undated (null), not as 30.12.1899; an untitled one not at all.
TEST_P(MtiTransferTest, Base2001TakesAnUndatedCheatWithoutADateAndNoUntitledOne) {
  // Replaces the fixture's news.mti with three rows: one with no date, one with an empty title,
  // and one dated.
  backend_->Create(backend_->IssueFolder() + "news.mti", IssueCheatColumns(),
                   {{{"Titel", T("Undated")}, {"Text", T("no date")}},
                    {{"Titel", T("")}, {"Text", T("no title")}, {"Date", D(kIssueDate)}},
                    {{"Titel", T("Dated")}, {"Text", T("dated")}, {"Date", D(kIssueDate)}}});
  Create("cheat.mti", Cheat2001Columns(), {});
  Create("new.mti", New2001Columns(), {});

  TransferInto2001Base(backend_->Tables(), backend_->BaseFolder(), progress_);

  std::vector<Row> cheat = Read("cheat.mti");
  // 2 rows, because the untitled issue row is skipped.
  ASSERT_EQ(cheat.size(), 2u);
  EXPECT_EQ(RowWith(cheat, "Undated").count("Date"), 0u);  // null fields are left out of a row
  EXPECT_EQ(RowWith(cheat, "Dated").at("Date"), D(kIssueDate));
  // The untitled row must not reach new.mti either.
  for (const Row& row : Read("new.mti")) EXPECT_NE(Text(row, "Titel"), "");
}

TEST_P(MtiTransferTest, Base2002v1) {
  // The outcomes below show which date decides. With "UDate" null, "Date" is compared: Alpha's
  // older Date gets it replaced, and Theta's equal Date keeps it. With "UDate" set, "UDate" is
  // compared: Gamma is replaced, while Beta (equal) and Kappa (newer) are kept.
  Create("cheat.mti", Cheat2002v1Columns(),
         {V1Cheat("Alpha", kOlder, Value()), V1Cheat("Beta", kOlder, D(kIssueDate)),
          V1Cheat("Gamma", kOlder, D(kOlder)), V1Cheat("Theta", kIssueDate, Value()),
          V1Cheat("Kappa", kOlder, D(kNewer)), V1Cheat("delta", kOlder, Value())});
  Create("walk.mti", Walk2002v1Columns(),
         {{{"Titel", T("Walk A")}, {"Text", T("Walk A base")}, {"wieoft", I(5)}},
          {{"Titel", T("Walk C")}, {"Text", T("Walk C base")}, {"wieoft", I(1)}}});
  Create("konsole.mti", Konsole2002v1Columns(),
         {{{"Titel", T("Mario")},
           {"Text", T("Mario base")},
           {"System", T("Playstation")},
           {"Date", D(kOlder)}},
          {{"Titel", T("Zelda")},
           {"Text", T("Zelda base")},
           {"System", T("Nintendo 64")},
           {"Date", D(kIssueDate)}},
          {{"Titel", T("Sonic")},
           {"Text", T("Sonic base")},
           {"System", T("Dreamcast")},
           {"Date", D(kOlder)}}});

  TransferInto2002v1Base(backend_->Tables(), backend_->BaseFolder(), progress_);

  std::vector<Row> cheat = Read("cheat.mti");
  ASSERT_EQ(cheat.size(), 8u);  // Delta and Epsilon added
  Row alpha = RowWith(cheat, "Alpha");
  EXPECT_EQ(Text(alpha, "Text"), "Alpha issue");
  // A replaced v1 cheat gets the issue date in "UDate", keeps its base "Date", and is flagged "2".
  EXPECT_EQ(Number(alpha, "UDate"), kIssueDate);
  EXPECT_EQ(Number(alpha, "Date"), kOlder);
  EXPECT_EQ(Text(alpha, "Flag"), "2");
  Row gamma = RowWith(cheat, "Gamma");  // "UDate" older than the issue
  EXPECT_EQ(Text(gamma, "Text"), "Gamma issue");
  EXPECT_EQ(Text(gamma, "Flag"), "2");
  for (const char* kept :
       {"Beta", "Theta", "Kappa", "delta"}) {  // "UDate" equal, date equal, "UDate" newer, case
    Row row = RowWith(cheat, kept);
    EXPECT_EQ(Text(row, "Text"), std::string(kept) + " base");
    EXPECT_EQ(Text(row, "Flag"), "1");
  }
  // An added cheat takes the issue date as "Date", leaves "UDate" null, and gets the "No" flags
  // and a "wieoft" of "0".
  Row added = RowWith(cheat, "Delta");
  EXPECT_EQ(Text(added, "Text"), "Delta issue");
  EXPECT_EQ(Number(added, "Date"), kIssueDate);
  EXPECT_FALSE(Has(added, "UDate"));
  EXPECT_EQ(Text(added, "Flag"), "2");
  EXPECT_EQ(Text(added, "NoteFlag") + Text(added, "FileFlag") + Text(added, "Graphicflag"),
            "NoNoNo");
  EXPECT_EQ(Text(added, "wieoft"), "0");

  // Walkthroughs: replaced whatever the dates, and no date written.
  std::vector<Row> walk = Read("walk.mti");
  // 3 rows: Walk A and Walk C matched, and Walk B added.
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(Text(RowWith(walk, "Walk A"), "Text"), "Walk A issue");
  // The replacement overwrites only the issue's fields, so the base's "wieoft" of 5 survives.
  EXPECT_EQ(Text(RowWith(walk, "Walk A"), "wieoft"), "5");
  Row walk_b = RowWith(walk, "Walk B");
  EXPECT_EQ(Text(walk_b, "Text"), "Walk B issue");
  EXPECT_EQ(Text(walk_b, "NoteFlag") + Text(walk_b, "wieoft"), "No0");

  std::vector<Row> konsole = Read("konsole.mti");
  ASSERT_EQ(konsole.size(), 5u);                         // Sonic on another system and Kirby added
  Row mario = RowWith(konsole, "Mario", "Playstation");  // no system mapping in .mti bases
  EXPECT_EQ(Text(mario, "Text"), "Mario issue");
  // Mario's base "Date" is older, so the row is replaced: "EDate" takes the issue date and "Date"
  // stays. Zelda's equal date keeps the base row.
  EXPECT_EQ(Number(mario, "EDate"), kIssueDate);
  EXPECT_EQ(Number(mario, "Date"), kOlder);
  EXPECT_EQ(Text(RowWith(konsole, "Zelda"), "Text"), "Zelda base");
  // The Dreamcast row stays untouched because its system differs from the issue's Saturn entry, so
  // it is not a match.
  EXPECT_EQ(Text(RowWith(konsole, "Sonic", "Dreamcast"), "Text"), "Sonic base");
  Row sonic = RowWith(konsole, "Sonic", "Saturn");
  EXPECT_EQ(Text(sonic, "art"), "Cheat");
  EXPECT_EQ(Number(sonic, "Date"), kIssueDate);
  EXPECT_EQ(Text(sonic, "Graphicflag") + Text(sonic, "wieoft"), "No0");

  // Again: no cheat changes; walkthroughs and Mario are written again with the same values.
  TransferInto2002v1Base(backend_->Tables(), backend_->BaseFolder(), progress_);
  // Whole tables are compared: rewriting the walkthroughs and Mario with the same values must
  // leave every row equal.
  EXPECT_EQ(Read("cheat.mti"), cheat);
  EXPECT_EQ(Read("walk.mti"), walk);
  EXPECT_EQ(Read("konsole.mti"), konsole);
}

// Unlike V1Cheat, this also fills "FDate", built with F from the same date.
Row V2Cheat(const std::string& title, double date, Value udate) {
  return {{"Titel", T(title)}, {"Text", T(title + " base")},
          {"Date", D(date)},   {"FDate", F(date)},
          {"UDate", udate},    {"Flag", T("1")}};
}

TEST_P(MtiTransferTest, Base2002v2) {
  // The same six base cheats as in the 2002 v1 test, so the two versions' outcomes can be compared
  // case by case.
  Create("cheat.mti", Cheat2002v2Columns(),
         {V2Cheat("Alpha", kOlder, Value()), V2Cheat("Beta", kOlder, D(kIssueDate)),
          V2Cheat("Gamma", kOlder, D(kOlder)), V2Cheat("Theta", kIssueDate, Value()),
          V2Cheat("Kappa", kOlder, D(kNewer)), V2Cheat("delta", kOlder, Value())});
  Create("walk.mti", Walk2002v2Columns(),
         {{{"Titel", T("Walk A")}, {"Text", T("Walk A base")}, {"Date", D(kOlder)}},
          {{"Titel", T("Walk C")}, {"Text", T("Walk C base")}, {"Date", D(kIssueDate)}}});
  Create("konsole.mti", Konsole2002v2Columns(),
         {{{"Titel", T("Mario")},
           {"Text", T("Mario base")},
           {"System", T("Playstation")},
           {"Date", D(kOlder)}},
          {{"Titel", T("Zelda")},
           {"Text", T("Zelda base")},
           {"System", T("Nintendo 64")},
           {"Date", D(kOlder)},
           {"UDate", D(kIssueDate)}},
          {{"Titel", T("Sonic")},
           {"Text", T("Sonic base")},
           {"System", T("Dreamcast")},
           {"Date", D(kOlder)}}});

  TransferInto2002v2Base(backend_->Tables(), backend_->BaseFolder(), progress_);

  std::vector<Row> cheat = Read("cheat.mti");
  // 8 rows: the six base cheats plus Delta and Epsilon.
  ASSERT_EQ(cheat.size(), 8u);
  for (const char* replaced : {"Alpha", "Gamma"}) {
    Row row = RowWith(cheat, replaced);
    EXPECT_EQ(Text(row, "Text"), std::string(replaced) + " issue");
    EXPECT_EQ(Number(row, "UDate"), kIssueDate);
    EXPECT_EQ(Number(row, "FUDate"), kIssueDate);
    EXPECT_EQ(Number(row, "Date"), kOlder);
    // Unlike 2002 v1, where Alpha and Gamma became "2", only added cheats are flagged here.
    EXPECT_EQ(Text(row, "Flag"), "1");  // a replaced cheat keeps its flag
  }
  for (const char* kept : {"Beta", "Theta", "Kappa", "delta"}) {
    EXPECT_EQ(Text(RowWith(cheat, kept), "Text"), std::string(kept) + " base");
  }
  Row added = RowWith(cheat, "Epsilon");
  EXPECT_EQ(Number(added, "Date"), kIssueDate);
  EXPECT_EQ(Number(added, "FDate"), kIssueDate);
  EXPECT_EQ(Text(added, "Flag"), "2");
  EXPECT_EQ(Text(added, "NoteFlag") + Text(added, "FileFlag") + Text(added, "Graphicflag"),
            "NoNoNo");
  EXPECT_EQ(Text(added, "wieoft") + Text(added, "favorit") + Text(added, "rate"), "000");
  // Delta was added exactly once, and "delta" was not merged into it.
  EXPECT_EQ(RowsWith(cheat, "Delta").size(), 1u);

  std::vector<Row> walk = Read("walk.mti");
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(Text(RowWith(walk, "Walk A"), "Text"), "Walk A issue");
  // In v2 walkthroughs, dates decide: Walk A is older, so it is replaced and its date set to the
  // issue's; Walk C has an equal date, so it is kept.
  EXPECT_EQ(Number(RowWith(walk, "Walk A"), "Date"), kIssueDate);
  EXPECT_EQ(Text(RowWith(walk, "Walk C"), "Text"), "Walk C base");  // equal date
  Row walk_b = RowWith(walk, "Walk B");
  EXPECT_EQ(Number(walk_b, "Date"), kIssueDate);
  EXPECT_EQ(Text(walk_b, "wieoft") + Text(walk_b, "favorit"), "00");

  std::vector<Row> konsole = Read("konsole.mti");
  ASSERT_EQ(konsole.size(), 5u);
  Row mario = RowWith(konsole, "Mario", "Playstation");
  EXPECT_EQ(Text(mario, "Text"), "Mario issue");
  // Mario's "Date" becomes the issue date and "FUDate" is set, while "UDate" stays unset. Zelda's
  // "UDate", equal to the issue date, keeps its row.
  EXPECT_EQ(Number(mario, "Date"), kIssueDate);
  EXPECT_EQ(Number(mario, "FUDate"), kIssueDate);
  EXPECT_FALSE(Has(mario, "UDate"));
  EXPECT_EQ(Text(RowWith(konsole, "Zelda"), "Text"), "Zelda base");  // "UDate" equal
  Row saturn = RowWith(konsole, "Sonic", "Saturn");
  EXPECT_EQ(Number(saturn, "FDate"), kIssueDate);
  EXPECT_EQ(Text(saturn, "rate") + Text(saturn, "wieoft") + Text(saturn, "favorit"), "000");

  TransferInto2002v2Base(backend_->Tables(), backend_->BaseFolder(), progress_);
  // The second v2 run changes none of the three tables.
  EXPECT_EQ(Read("cheat.mti"), cheat);
  EXPECT_EQ(Read("walk.mti"), walk);
  EXPECT_EQ(Read("konsole.mti"), konsole);
}

TEST_P(MtiTransferTest, TestMtiBaseOpensTheVersionsTable) {
  // Each version needs its own table: with only new.mti present, the 2001 test passes while the
  // 2002 v2 test still throws, until konsole.mti exists.
  EXPECT_ANY_THROW(TestMtiBase(backend_->Tables(), BaseVersion::k2001, backend_->BaseFolder()));
  Create("new.mti", New2001Columns(), {});
  TestMtiBase(backend_->Tables(), BaseVersion::k2001, backend_->BaseFolder());
  EXPECT_ANY_THROW(TestMtiBase(backend_->Tables(), BaseVersion::k2002v2, backend_->BaseFolder()));
  Create("konsole.mti", Konsole2002v1Columns(), {});
  TestMtiBase(backend_->Tables(), BaseVersion::k2002v1, backend_->BaseFolder());
}

TEST_P(MtiTransferTest, AMissingFieldStopsTheTransferWithTheRecordsPostedSoFar) {
  Columns no_wieoft = Cheat2002v1Columns();
  // Drops the last column, which this test takes to be "wieoft", as the error check below expects.
  no_wieoft.pop_back();
  // Alpha's base row is older, so it is replaced; replacing does not write "wieoft", so it
  // succeeds. Beta must be appended, and the append writes "wieoft", which throws.
  Create("cheat.mti", no_wieoft, {V1Cheat("Alpha", kOlder, Value())});
  Create("walk.mti", Walk2002v1Columns(), {});
  Create("konsole.mti", Konsole2002v1Columns(), {});
  EXPECT_THROW(TransferInto2002v1Base(backend_->Tables(), backend_->BaseFolder(), progress_),
               Exception);
  // Alpha was replaced before Beta's append met the missing field; the tables were closed.
  std::vector<Row> cheat = Read("cheat.mti");
  ASSERT_EQ(cheat.size(), 1u);
  EXPECT_EQ(Text(cheat[0], "Text"), "Alpha issue");
  // Closed tables: a second run meets the same fault, not an open table.
  try {
    TransferInto2002v1Base(backend_->Tables(), backend_->BaseFolder(), progress_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("wieoft"), std::string::npos) << error.what();
  }
}

}  // namespace

// Memory tables only: the order in which tables and the viewer's lists are opened and closed.
TEST(MtiTransferOrderTest, OpensAndClosesInTheTransfersOrder) {
  using namespace transfer_test;
  // Memory backend only, because the journal belongs to its fake.
  MemoryBackend backend;
  for (auto [name, columns] : {std::pair{"news.mti", IssueCheatColumns()},
                               {"walks.mti", IssueCheatColumns()},
                               {"kons.mti", IssueConsoleColumns()}}) {
    backend.Create(backend.IssueFolder() + name, columns, {});
  }
  backend.Create("/base/cheat.mti", Cheat2002v1Columns(), {});
  backend.Create("/base/new.mti", New2001Columns(), {});
  backend.Create("/base/walk.mti", Walk2002v1Columns(), {});
  backend.Create("/base/konsole.mti", Konsole2002v1Columns(), {});
  RecordingProgressBar progress;

  TransferInto2001Base(backend.Tables(), "/base/", progress);
  // For 2001, the pc list is closed first and reopened last. new.mti is emptied right after all
  // three tables are open, and the tables close in the order they were opened.
  EXPECT_EQ(backend.fake().journal,
            (std::vector<std::string>{"close pc list", "open cheat.mti", "open news.mti",
                                      "open new.mti", "empty new.mti", "close cheat.mti",
                                      "close news.mti", "close new.mti", "reopen pc list"}));
  backend.fake().journal.clear();
  TransferInto2002v1Base(backend.Tables(), "/base/", progress);
  // For 2002 v1, both lists are closed and reopened around the transfer. All three issue tables
  // and walk.mti and konsole.mti are opened, but new.mti never is.
  EXPECT_EQ(backend.fake().journal,
            (std::vector<std::string>{"close lists", "open cheat.mti", "open news.mti",
                                      "open walks.mti", "open kons.mti", "open walk.mti",
                                      "open konsole.mti", "close cheat.mti", "close news.mti",
                                      "close walks.mti", "close kons.mti", "close walk.mti",
                                      "close konsole.mti", "reopen lists"}));
}

}  // namespace hintarium
