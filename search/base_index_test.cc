/*
 * Tests BaseIndex end to end against real bases built in a scratch folder: an .mti base, an .edb
 * base opened with a password, and an issue. Each test gets fresh bases from SetUp, makes its own
 * BaseIndex on `cache`, refreshes it and then checks Search and Count. The tests cover ranking,
 * filters, refreshes that skip unchanged bases and drop unlisted ones, damaged bases, damaged or
 * foreign index files, query syntax, read-only bases, the in-memory fallback and progress. Hits
 * are compared as "base:title" strings.
 */
#include "search/base_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/scratch_folder.h"
#include "search/search_test_support.h"
#include "update/edb_demo_base.h"

namespace hintarium::search {

using mti::TMiniTable;

namespace {

namespace fs = std::filesystem;

// The same password goes to CreateEdbBase and to every Refresh, except in the wrong-password test.
constexpr char kPassword[] = "864208642";

// Joining base and title lets one equality check both which base a hit came from and the order of
// the hits.
std::vector<std::string> Titles(const std::vector<Hit>& hits) {
  std::vector<std::string> titles;
  for (const Hit& hit : hits) titles.push_back(hit.base + ":" + hit.title);
  return titles;
}

// `records` and twenty records of other words, so that word weights are those of a real table.
std::vector<TestRecord> With(std::vector<TestRecord> records) {
  // A table made with With({}) holds only these fillers. None of their words appear in any query
  // below.
  for (int i = 1; i <= 20; ++i)
    records.push_back({"Filler " + std::to_string(i), "Plain words.", "GBA"});
  return records;
}

// A 2002 v2 base of .mti tables, a 2004 base ("hintarium.edb") and the issue.
class BaseIndexTest : public ::testing::Test {
 protected:
  // The three record lists fill the base's tables in order: the later tests show the first becomes
  // cheat.mti, the second walk.mti and the third konsole.mti.
  void SetUp() override {
    base2002 = InstalledBaseAt(BaseVersion::k2002v2, scratch / "2002/");
    MakeMtiBase(base2002,
                {With({{"Caf\xc3\xa9 Racer", "Hold the brake for a turbo start.\r\n"},
                       {"Harbour Legion", "Collect the gold coins behind the lighthouse.\r\n"},
                       {"Coins of Fortune", "Type GOLD for more gold and more coins.\r\n"}}),
                 With({{"Frozen Outpost", "Walk north past the racer until the bridge.\r\n"}}),
                 With({{"Iron Arena", "Press Up, Up, Down for every racer.\r\n", "PS2"},
                       {"Iron Arena", "Hold L1 for the dragster.\r\n", "Xbox"}})});
    base2004 = InstalledBaseAt(BaseVersion::k2004, scratch / "2004/");
    CreateEdbBase(base2004.folder, kPassword, 20,
                  {{"cheat", "Dragon Lighthouse", "", 38000},
                   {"konsole", "Racer Deluxe", "Gamecube", 38000}});
    issue = IssueAt(scratch / "issue/");
    MakeMtiBase(issue,
                {With({{"Lighthouse Keeper", "Racer mode: hold R.\r\n"}}), With({}), With({})});
  }

  // Refresh reports bases in this listing order, which the expected vectors below follow.
  std::vector<IndexedBase> All() const { return {base2002, base2004, issue}; }
  // No progress callback is given, and rebuild stays false, so unchanged bases are not read again.
  RefreshReport Refresh(BaseIndex& index) { return index.Refresh(All(), kPassword, nullptr); }

  ScratchFolder scratch;
  // The folders above this file don't exist yet, so the constructor has to create them.
  std::string cache = scratch / "cache/hintarium/bases.sqlite";
  IndexedBase base2002, base2004, issue;
};

TEST_F(BaseIndexTest, FindsWordsPhrasesAndPrefixesTitlesFirst) {
  BaseIndex index(cache);
  RefreshReport report = Refresh(index);
  // The first refresh of a new index reads every base.
  EXPECT_EQ(report.read, (std::vector<std::string>{"2002v2", "2004", "issue"}));
  EXPECT_TRUE(report.skipped.empty());
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"harbour", {"2002v2:Harbour Legion"}},                      // a title word
      {"BRIDGE", {"2002v2:Frozen Outpost"}},                       // a text word
      {"cafe", {"2002v2:Caf\xc3\xa9 Racer"}},                      // typed without its accent
      {"dragon", {"2004:Dragon Lighthouse"}},                      // in the .edb base
      {"drag*", {"2004:Dragon Lighthouse", "2002v2:Iron Arena"}},  // a prefix: title, then text
      {"\"gold coins\"", {"2002v2:Harbour Legion"}},               // a phrase, not both words apart
      {"gold coins", {"2002v2:Coins of Fortune", "2002v2:Harbour Legion"}},
      {"lighthouse",
       {"2004:Dragon Lighthouse", "issue:Lighthouse Keeper", "2002v2:Harbour Legion"}},
      {"nowhere", {}},
      {"cheat", {}},  // the kind is not searched
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = Titles(index.Search(c.query, {}, 100));
    // For queries with three hits, the two title hits rank equally. Only the third position is
    // checked exactly.
    if (c.titles.size() ==
        3) {  // two title hits of equal weight, in either order, then the text hit
      ASSERT_EQ(found.size(), 3u) << c.query;
      EXPECT_EQ(found[2], c.titles[2]) << c.query;
      // Sorting just the first two entries of both vectors makes their order irrelevant, while the
      // third must still match.
      std::sort(found.begin(), found.begin() + 2);
      std::vector<std::string> expected = c.titles;
      std::sort(expected.begin(), expected.begin() + 2);
      EXPECT_EQ(found, expected) << c.query;
    } else {
      EXPECT_EQ(found, c.titles) << c.query;
    }
    // The limit of 100 is above every case's hit count, so Count must equal the number of hits
    // listed.
    EXPECT_EQ(index.Count(c.query, {}), static_cast<int64_t>(c.titles.size())) << c.query;
  }
}

TEST_F(BaseIndexTest, ShorterTitlesRankFirstThenTexts) {
  IndexedBase base2001 = InstalledBaseAt(BaseVersion::k2001, scratch / "2001/");
  // This base gets only one record list, so only its first table has records.
  MakeMtiBase(base2001, {With({{"Storm Legends Deluxe Rider", "Ride on.\r\n"},
                               {"Night Falls", "A storm over the storm tower.\r\n"},
                               {"Storm Rider", "Ride on.\r\n"}})});
  BaseIndex index(cache);
  EXPECT_EQ(index.Refresh({base2001}, kPassword, nullptr).read, std::vector<std::string>{"2001"});
  // Both storm titles are title hits, and the two-word one ranks before the four-word one. "Night
  // Falls" comes last: it has the word only in its text, though twice.
  EXPECT_EQ(Titles(index.Search("storm", {}, 10)),
            (std::vector<std::string>{"2001:Storm Rider", "2001:Storm Legends Deluxe Rider",
                                      "2001:Night Falls"}));
  // Cut short, the best titles stay: the shorter one, though read after the longer.
  EXPECT_EQ(Titles(index.Search("storm", {}, 1)), std::vector<std::string>{"2001:Storm Rider"});
  // None of these storm records is of the walk kind, so the kind filter leaves nothing.
  EXPECT_EQ(Titles(index.Search("storm", {"", RecordKind::kWalk}, 10)), std::vector<std::string>{});
}

TEST_F(BaseIndexTest, HitsCarryTheRecordAndItsText) {
  BaseIndex index(cache);
  Refresh(index);
  std::vector<Hit> hits = index.Search("dragster", {}, 10);
  ASSERT_EQ(hits.size(), 1u);
  // The Xbox record was the third list of the .mti base. Its table is named by file name, while
  // the .edb record's table below is named without an extension.
  EXPECT_EQ(hits[0].kind, RecordKind::kConsole);
  EXPECT_EQ(hits[0].system, "Xbox");
  EXPECT_EQ(hits[0].table, "konsole.mti");
  EXPECT_EQ(hits[0].date, "2004-01-14");
  // The text comes back exactly as stored, line break included.
  EXPECT_EQ(index.RecordText(hits[0].id), "Hold L1 for the dragster.\r\n");
  hits = index.Search("deluxe", {}, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].system, "Gamecube");
  EXPECT_EQ(hits[0].table, "konsole");
  EXPECT_EQ(index.RecordText(hits[0].id), "Racer Deluxe base");
}

TEST_F(BaseIndexTest, FiltersByBaseAndKind) {
  BaseIndex index(cache);
  Refresh(index);
  // Five records contain "racer": the accented title, Frozen Outpost's text, the PS2 Iron Arena
  // record, Racer Deluxe and Lighthouse Keeper.
  EXPECT_EQ(index.Count("racer", {}), 5);
  EXPECT_EQ(Titles(index.Search("racer", {"2004", std::nullopt}, 10)),
            std::vector<std::string>{"2004:Racer Deluxe"});
  EXPECT_EQ(Titles(index.Search("racer", {"", RecordKind::kWalk}, 10)),
            std::vector<std::string>{"2002v2:Frozen Outpost"});
  // In the .mti base's console table, only the PS2 Iron Arena record says "racer". The Xbox one
  // does not.
  EXPECT_EQ(index.Count("racer", {"2002v2", RecordKind::kConsole}), 1);
  // A base name that isn't indexed gives zero, not an error.
  EXPECT_EQ(index.Count("racer", {"2003", std::nullopt}), 0);
  EXPECT_EQ(index.Search("racer", {}, 2).size(), 2u);
}

TEST_F(BaseIndexTest, OnlyAChangedBaseIsReadAgain) {
  {
    BaseIndex index(cache);
    Refresh(index);
  }
  // A second index on the same file finds every stamp unchanged and reads nothing.
  BaseIndex index(cache);
  RefreshReport report = Refresh(index);
  EXPECT_TRUE(report.read.empty());
  EXPECT_EQ(report.unchanged, (std::vector<std::string>{"2002v2", "2004", "issue"}));

  // Appending a row to walk.mti changes that file and the table's change counter, so the base's
  // stamp differs.
  TMiniTable table;
  table.SetTableName(base2002.folder + "walk.mti");
  table.Open();
  table.Append();
  table.FieldByName("Titel").SetAsString("Velvet Canyon");
  table.FieldByName("Text").SetAsString("Jump at the waterfall.");
  table.Post();
  table.Close();

  report = Refresh(index);
  EXPECT_EQ(report.read, std::vector<std::string>{"2002v2"});
  EXPECT_EQ(report.unchanged, (std::vector<std::string>{"2004", "issue"}));
  EXPECT_EQ(Titles(index.Search("waterfall", {}, 10)),
            std::vector<std::string>{"2002v2:Velvet Canyon"});
  // Reading the base again replaces its records instead of adding copies.
  EXPECT_EQ(index.Count("harbour", {}), 1);  // the base's other records are there once

  // A base missing from the list loses its records and its row in the bases table.
  report = index.Refresh({base2002, issue}, kPassword, nullptr);  // 2004 no longer installed
  EXPECT_EQ(index.Count("dragon", {}), 0);
  EXPECT_EQ(index.Bases(), (std::vector<std::string>{"2002v2", "issue"}));
}

TEST_F(BaseIndexTest, ADamagedBaseIsSkippedAndNamedTheOthersIndexed) {
  {
    BaseIndex index(cache);
    Refresh(index);
  }
  // The .edb file is overwritten with 4096 bytes of filler, and the whole .mti base folder is
  // removed.
  std::ofstream(base2004.folder + "hintarium.edb", std::ios::binary | std::ios::trunc)
      << std::string(4096, 'x');
  fs::remove_all(base2002.folder);
  BaseIndex index(cache);
  RefreshReport report = Refresh(index);
  // Skipped bases are reported in listing order.
  ASSERT_EQ(report.skipped.size(), 2u);
  EXPECT_EQ(report.skipped[0].name, "2002v2");
  // The message names the first table file that could not be opened.
  EXPECT_NE(report.skipped[0].message.find("cheat.mti"), std::string::npos)
      << report.skipped[0].message;
  EXPECT_EQ(report.skipped[1].name, "2004");
  EXPECT_FALSE(report.skipped[1].message.empty());
  EXPECT_EQ(report.unchanged, std::vector<std::string>{"issue"});
  // The skipped bases' earlier records are no longer found: Harbour Legion's text also contains
  // "lighthouse".
  EXPECT_EQ(Titles(index.Search("lighthouse", {}, 10)),
            std::vector<std::string>{"issue:Lighthouse Keeper"});
  // Skipping the base left its damaged file unchanged.
  EXPECT_EQ(fs::file_size(base2004.folder + "hintarium.edb"), 4096u);  // left as it was
}

TEST_F(BaseIndexTest, AWrongPasswordSkipsTheEdbBase) {
  BaseIndex index(cache);
  RefreshReport report = index.Refresh(All(), "wrong", nullptr);
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].name, "2004");
  EXPECT_EQ(report.read, (std::vector<std::string>{"2002v2", "issue"}));
}

TEST_F(BaseIndexTest, ADamagedOrForeignCacheIsMovedAsideAndRebuilt) {
  // Each byte string is written as the cache file in turn. The constructor must move it aside and
  // start a new index.
  const std::string damaged[] = {
      std::string(8192, '\x5a'),  // not a database at all
      std::string("SQLite format 3") + '\0' +
          std::string(4000, '\x01'),  // a database header over garbage
  };
  for (const std::string& bytes : damaged) {
    fs::create_directories(fs::path(cache).parent_path());
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    BaseIndex index(cache);
    Refresh(index);
    EXPECT_EQ(index.Count("harbour", {}), 1);
    EXPECT_TRUE(fs::exists(cache + ".damaged"));
  }
  {
    // This is a valid SQLite file, but its application_id differs and its tables are not the
    // index's, so SchemaIsOurs rejects it.
    SqliteDb foreign(cache, true);
    foreign.Exec(
        "DROP TABLE IF EXISTS bases; CREATE TABLE IF NOT EXISTS notes(x); PRAGMA "
        "application_id=7;");
  }
  BaseIndex index(cache);
  Refresh(index);
  EXPECT_EQ(index.Count("harbour", {}), 1);
  SqliteDb aside(cache + ".damaged", false);
  // Preparing and stepping on the notes table shows the moved file still holds the foreign table.
  aside.Prepare("SELECT count(*) FROM notes").Step();  // the foreign file is kept, not overwritten
}

TEST_F(BaseIndexTest, ADamagedPageFoundWhileSearchingResetsTheIndex) {
  {
    BaseIndex index(cache);
    Refresh(index);
    // The first index is closed at the end of this block, before its file is altered.
    index.Search("harbour", {}, 1);
  }
  // Overwrite every page after the first two with garbage.
  std::string bytes = FileContents(fs::path(cache).parent_path().string())[cache];
  // More than 8192 bytes means there are pages beyond the first two to damage.
  ASSERT_GT(bytes.size(), 8192u);
  // Multiplying the offset by seven gives varied bytes rather than a uniform fill.
  for (size_t i = 8192; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
  BaseIndex index(cache);
  // Search and Count meet the damage and reset the index instead of throwing.
  index.Search("harbour", {}, 10);
  index.Count("harbour", {});
  Refresh(index);
  EXPECT_EQ(index.Count("harbour", {}), 1);
  // The refresh rebuilt the index, so the flag no longer asks for one.
  EXPECT_FALSE(index.NeedsRefresh());
}

TEST_F(BaseIndexTest, StrayQuotesAndSyntaxAreSearchedAsWords) {
  BaseIndex index(cache);
  Refresh(index);
  for (const char* query :
       {"\"gold", "gold\"", "\"gold coins", "gold AND", "NEAR(gold", "text:gold", "(gold)",
        "gold -", "^gold", "gold OR", "*", "\"", "'", "';DROP TABLE records;--", "gold\"\"\""}) {
    EXPECT_NO_THROW(index.Search(query, {}, 10)) << query;
  }
  // The unbalanced quote is dropped, and the words match as in the unquoted "gold coins" case: two
  // records.
  EXPECT_EQ(index.Count("\"gold coins", {}), 2);
  // This SQL-looking text matches nothing, and the records table still answers the next query.
  EXPECT_EQ(index.Count("';DROP TABLE records;--", {}), 0);
  EXPECT_EQ(index.Count("harbour", {}), 1);
}

TEST_F(BaseIndexTest, BasesWhoseFilesAreReadOnlyAreLeftByteForByte) {
  // Only existing files are made read-only. The cache file is created later, so it can still be
  // written.
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    if (entry.is_regular_file())
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read);
  }
  std::map<std::string, std::string> before2002 = FileContents(base2002.folder);
  std::map<std::string, std::string> before2004 = FileContents(base2004.folder);
  std::map<std::string, std::string> before_issue = FileContents(issue.folder);
  {
    BaseIndex index(cache);
    // Passing rebuild = true forces every base to be read.
    RefreshReport report = index.Refresh(All(), kPassword, nullptr, true);
    EXPECT_EQ(report.read.size(), 3u);
    EXPECT_EQ(index.Count("racer", {}), 5);
  }
  EXPECT_EQ(FileContents(base2002.folder), before2002);
  EXPECT_EQ(FileContents(base2004.folder), before2004);
  EXPECT_EQ(FileContents(issue.folder), before_issue);
}

TEST_F(BaseIndexTest, AFolderThatCantBeWrittenSearchesInMemoryWithANote) {
  // The path runs through a regular file, so its parent folder can't be created and the index
  // falls back to memory.
  std::string blocked = scratch.Write("file", "not a folder") + "/hintarium/bases.sqlite";
  BaseIndex index(blocked);
  EXPECT_NE(index.Note().find("slower"), std::string::npos);
  Refresh(index);
  EXPECT_EQ(index.Count("harbour", {}), 1);
  // A new in-memory index starts empty.
  EXPECT_TRUE(BaseIndex(blocked).Bases().empty());  // nothing kept between runs
}

TEST_F(BaseIndexTest, ProgressCountsEveryBaseUpToItsTotal) {
  BaseIndex index(cache);
  std::map<std::string, std::pair<int64_t, int64_t>> last;
  index.Refresh(All(), kPassword, [&](const std::string& base, int64_t done, int64_t total) {
    last[base] = {done, total};
  });
  // Each table holds its own records plus 20 fillers: (3+20)+(1+20)+(2+20) = 66 for the .mti base,
  // and (1+20)+20+20 = 61 for the issue.
  EXPECT_EQ(last["2002v2"], std::make_pair(int64_t{66}, int64_t{66}));
  EXPECT_EQ(last["2004"], std::make_pair(int64_t{62}, int64_t{62}));
  EXPECT_EQ(last["issue"], std::make_pair(int64_t{61}, int64_t{61}));
}

}  // namespace
}  // namespace hintarium::search
