/*
 * Tests RunUpdate against a fake registry, process control, window finder, shell and UI, using
 * memory tables keyed by file path or by edb file and table name, while real folders and small
 * files live in a scratch folder. The fixture installs bases one version at a time and seeds all
 * three issue tables with an Alpha record. Each test then compares the UI's recorded events, the
 * fakes' records and the table rows with what the run should produce. The cases cover probe order,
 * refusal by a running copy, failed and missing bases, backups and untitled issue records.
 */
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fake_process_control.h"
#include "platform/fake_registry.h"
#include "platform/fake_shell.h"
#include "platform/fake_window_finder.h"
#include "update/edb_transfer.h"
#include "update/fake_update_run_ui.h"
#include "update/transfer_test_support.h"

namespace hintarium {
namespace {

using namespace transfer_test;

constexpr const char* kSuccess = "message Hintarium-DataBase successfully updated";

// Bases in folders of their own, registered in a fake registry, with memory tables.
class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() {
    AddIssue(IssueTable::kNews, IssueCheatColumns());
    AddIssue(IssueTable::kWalks, IssueCheatColumns());
    AddIssue(IssueTable::kKons, IssueConsoleColumns());
  }

  // Each base gets a folder named after its tool name, ending in a slash so that file names can be
  // appended.
  std::string Folder(BaseVersion version) const {
    return scratch_.path() + "/" + std::string(ToolNameOf(version)) + "/";
  }

  // Registers the base; with `tables`, also gives it its files and (memory) tables.
  void Install(BaseVersion version, bool tables = true) {
    // Without tables only the registry entry and an empty folder exist, which makes the run pass
    // the base by as not found.
    std::string folder = Folder(version);
    std::filesystem::create_directories(folder);
    registry_.SetString(RegistryKeyOf(version), "Cheat", folder);
    registry_.SetInteger(RegistryKeyOf(version), "Zahl", 1);
    if (!tables) return;
    // Edb versions get a hintarium.edb file plus four memory tables keyed by that file; 2001 gets
    // cheat.mti and new.mti; every other version gets the three 2002 v2 tables.
    if (StorageOf(version) == BaseStorage::kEdb) {
      scratch_.Write(std::string(ToolNameOf(version)) + "/hintarium.edb", "database");
      std::string file = folder + "hintarium.edb";
      tables_.Add(FakeBaseTables::EdbKey(file, "cheat"), MemoryFields(EdbCheatColumns()));
      tables_.Add(FakeBaseTables::EdbKey(file, "walk"), MemoryFields(EdbCheatColumns()));
      tables_.Add(FakeBaseTables::EdbKey(file, "konsole"), MemoryFields(EdbKonsoleColumns()));
      tables_.Add(FakeBaseTables::EdbKey(file, "update"), MemoryFields(EdbUpdateColumns()));
    } else if (version == BaseVersion::k2001) {
      AddMti(folder, "cheat.mti", Cheat2001Columns());
      AddMti(folder, "new.mti", New2001Columns());
    } else {
      AddMti(folder, "cheat.mti", Cheat2002v2Columns());
      AddMti(folder, "walk.mti", Walk2002v2Columns());
      AddMti(folder, "konsole.mti", Konsole2002v2Columns());
    }
  }

  void AddMti(const std::string& folder, const std::string& name, const Columns& columns) {
    tables_.Add(folder + name, MemoryFields(columns));
    // Writes a small file so that the table also exists on disk, while the memory table holds the
    // rows.
    std::ofstream(folder + name) << "definition of " << name;
  }

  void AddIssue(IssueTable table, const Columns& columns) {
    // Every issue table starts with one Alpha record dated kIssueDate, and the console table also
    // needs a System value.
    RecordingDataset& dataset = tables_.Add(tables_.IssueKey(table), MemoryFields(columns));
    Row row = {{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}};
    if (table == IssueTable::kKons) row["System"] = T("Playstation");
    dataset.AddRecord(InFieldOrder(dataset, row));
  }

  UpdateRunEnd Run(UpdateEntry entry, bool backup = true) {
    // {backup} sets only backup_before_update; backups_kept keeps its default.
    return RunUpdate(entry, {registry_, processes_, windows_, shell_, tables_}, ui_, {backup});
  }

  // Turns a braced list into a vector so that it compares directly with ui_.events.
  std::vector<std::string> Events(std::initializer_list<std::string> events) { return events; }

  ScratchFolder scratch_;
  FakeRegistry registry_;
  FakeProcessControl processes_;
  FakeWindowFinder windows_;
  FakeShell shell_;
  FakeBaseTables tables_;
  FakeUpdateRunUi ui_;
};

struct OrderCase {
  UpdateEntry entry;
  std::vector<BaseVersion> order;
};

class UpdateRunOrderTest : public UpdateRunTest, public ::testing::WithParamInterface<OrderCase> {};

// Every key there, no base in any folder: each folder shows in the line in the entry's order,
// each base is passed by as "not found", and the last message lists them all.
TEST_P(UpdateRunOrderTest, ProbesInTheEntrysOrderAndListsTheBasesNotFound) {
  using V = BaseVersion;
  // Every version is registered without tables, so each folder is empty and its test file is
  // missing.
  for (V v : {V::k2001, V::k2002v1, V::k2002v2, V::k2003, V::k2004, V::k2005, V::k2006})
    Install(v, false);
  bool direct = GetParam().entry == UpdateEntry::kDirectUpdate;

  EXPECT_EQ(Run(GetParam().entry), UpdateRunEnd::kCompleted);

  std::vector<std::string> expected = {"wait cursor"};
  if (direct) expected.push_back("show progress bar");
  std::string listing = "message No Hintarium-DataBase was updated:";
  for (V v : GetParam().order) {
    expected.push_back("line " + Folder(v));
    expected.push_back("not found " + std::string(ToolNameOf(v)));
    std::string name(DisplayNameOf(v));
    // The file whose absence marks an empty folder: hintarium.edb for edb bases, new.mti for 2001
    // and konsole.mti for the rest.
    std::string test_file = StorageOf(v) == BaseStorage::kEdb ? "hintarium.edb"
                            : v == V::k2001                   ? "new.mti"
                                                              : "konsole.mti";
    // The first character of the display name is dropped here, matching the run's cutting of
    // leading spaces.
    listing += "\r\n\r\n" + name.substr(1) + " in " + Folder(v) + ": not found - " + Folder(v) +
               test_file + " is not there: the folder holds no base; nothing to update there";
  }
  expected.push_back(listing);
  if (direct) {
    expected.insert(expected.end(), {"normal cursor", "close window"});
  } else {
    expected.push_back("normal cursor");
  }
  EXPECT_EQ(ui_.events, expected);
  // Both base programs are ended at the start of every run, whatever the entry.
  EXPECT_EQ(processes_.terminated, (std::vector<std::string>{"Hdb0401.exe", "Base2002.exe"}));
  EXPECT_EQ(shell_.opened,
            direct ? std::vector<std::string>{"uninstal.exe"} : std::vector<std::string>{});
  // Since no base is found, no running-copy question is asked.
  EXPECT_TRUE(windows_.questions.empty());
}

// Direct Update probes 2003 last, while the Update button probes 2004 to 2006 right after 2001.
INSTANTIATE_TEST_SUITE_P(
    Entries, UpdateRunOrderTest,
    ::testing::Values(
        OrderCase{UpdateEntry::kDirectUpdate,
                  {BaseVersion::k2001, BaseVersion::k2002v1, BaseVersion::k2002v2,
                   BaseVersion::k2004, BaseVersion::k2005, BaseVersion::k2006, BaseVersion::k2003}},
        OrderCase{UpdateEntry::kUpdateButton,
                  {BaseVersion::k2001, BaseVersion::k2004, BaseVersion::k2005, BaseVersion::k2006,
                   BaseVersion::k2002v1, BaseVersion::k2002v2, BaseVersion::k2003}}));

TEST_F(UpdateRunTest, DirectUpdateCarriesTheIssueIntoEachBaseAndEnds) {
  Install(BaseVersion::k2001);
  Install(BaseVersion::k2004);

  EXPECT_EQ(Run(UpdateEntry::kDirectUpdate), UpdateRunEnd::kCompleted);

  // Direct Update shows the bar and the success message, then closes its window; it shows no check
  // marks.
  EXPECT_EQ(ui_.events,
            Events({"wait cursor", "show progress bar", "line " + Folder(BaseVersion::k2001),
                    "transferred 2001", "line " + Folder(BaseVersion::k2004), "transferred 2004",
                    kSuccess, "normal cursor", "close window"}));
  EXPECT_EQ(shell_.opened, std::vector<std::string>{"uninstal.exe"});
  EXPECT_EQ(ReadRows(tables_.Get(Folder(BaseVersion::k2001) + "cheat.mti")).size(), 1u);
  std::string database = Folder(BaseVersion::k2004) + "hintarium.edb";
  // The 2004 database's update table gets one record naming the issue.
  EXPECT_EQ(ReadRows(tables_.Get(FakeBaseTables::EdbKey(database, "update"))),
            (std::vector<Row>{{{"Issue", T("Hintarium 09/2006")}, {"Ok", T("Yes")}}}));
  // Only the edb base 2004 asks the window finder whether its program is running; 2001 is an .mti
  // base.
  EXPECT_EQ(windows_.questions, (std::vector<std::pair<std::string, std::string>>{
                                    {"TApplication", "Hintarium-DataBase 2004"}}));
}

TEST_F(UpdateRunTest, UpdateButtonShowsTheCheckMarksAndStays) {
  Install(BaseVersion::k2001);
  Install(BaseVersion::k2004);

  EXPECT_EQ(Run(UpdateEntry::kUpdateButton), UpdateRunEnd::kCompleted);

  // Rows 1 and 5 are InstalledListRow of 2001 and 2004.
  EXPECT_EQ(ui_.events,
            Events({"wait cursor", "line " + Folder(BaseVersion::k2001), "transferred 2001",
                    "check mark 1", "line " + Folder(BaseVersion::k2004), "transferred 2004",
                    "check mark 5", "normal cursor"}));
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(UpdateRunTest, ARunningCopyStopsTheRunAndClosesTheEntryWindow) {
  Install(BaseVersion::k2001);
  Install(BaseVersion::k2005);
  Install(BaseVersion::k2006);
  // A window of the 2005 program makes that transfer refused after 2001 is done, so 2006 is never
  // reached.
  windows_.windows.insert({"TApplication", "Hintarium-DataBase 2005"});

  EXPECT_EQ(Run(UpdateEntry::kDirectUpdate), UpdateRunEnd::kRefused);

  // No listing and no normal cursor follow, because the run returns right after closing the
  // window.
  EXPECT_EQ(ui_.events,
            Events({"wait cursor", "show progress bar", "line " + Folder(BaseVersion::k2001),
                    "transferred 2001", "line " + Folder(BaseVersion::k2005),
                    "message Please CLOSE your Copy of Hintarium-DataBase 2005\r\n"
                    "then come back and try again Update your TipLedger!",
                    "close window"}));
  EXPECT_TRUE(shell_.opened.empty());
  std::string database = Folder(BaseVersion::k2005) + "hintarium.edb";
  // The refused database's update table stays empty.
  EXPECT_TRUE(ReadRows(tables_.Get(FakeBaseTables::EdbKey(database, "update"))).empty());
}

// 2004 has a window but is not registered, and 2005 is registered without tables, so 2005 is not
// found; only 2003 is asked about.
TEST_F(UpdateRunTest, OnlyInstalledBasesThatPassedTheirTestAreLookedFor) {
  Install(BaseVersion::k2003);
  Install(BaseVersion::k2005, false);
  windows_.windows.insert({"TApplication", "Hintarium-DataBase 2004"});
  windows_.windows.insert({"TApplication", "Hintarium-DataBase 2005"});

  EXPECT_EQ(Run(UpdateEntry::kUpdateButton), UpdateRunEnd::kCompleted);

  EXPECT_EQ(windows_.questions, (std::vector<std::pair<std::string, std::string>>{
                                    {"TApplication", "Hintarium-DataBase 2003 v1.o"}}));
  EXPECT_EQ(ui_.events.back(), "normal cursor");
}

// The folder's entries with their bytes, and the folders in it.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  // Walks subfolders too, so any working copy or backup folder left behind would show up.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    // Folders map to "<folder>", and keys are paths relative to the given folder.
    if (entry.is_regular_file()) bytes << in.rdbuf();
    contents[entry.path().string().substr(folder.size())] =
        entry.is_directory() ? "<folder>" : bytes.str();
  }
  return contents;
}

TEST_F(UpdateRunTest, AFailedTransferLeavesTheBaseAsItWasAndTheRunGoesOn) {
  Install(BaseVersion::k2001);
  Install(BaseVersion::k2004);
  // Opening 2001's cheat.mti fails, so that base is skipped and listed while 2004 still goes
  // through.
  tables_.Get(Folder(BaseVersion::k2001) + "cheat.mti").fail_open = true;
  auto before = FolderContents(Folder(BaseVersion::k2001));

  EXPECT_EQ(Run(UpdateEntry::kDirectUpdate), UpdateRunEnd::kCompleted);

  EXPECT_EQ(FolderContents(Folder(BaseVersion::k2001)), before);  // no working copy, no backup
  ASSERT_EQ(ui_.events.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(ui_.events.begin(), ui_.events.begin() + 6),
            Events({"wait cursor", "show progress bar", "line " + Folder(BaseVersion::k2001),
                    "skipped 2001", "line " + Folder(BaseVersion::k2004), "transferred 2004"}));
  EXPECT_EQ(
      ui_.events[6],
      "message Hintarium-DataBase updated, except for these bases:\r\n\r\nHintarium-Database 2001 "
      "in " +
          Folder(BaseVersion::k2001) +
          ": not updated - stopped while carrying the issue into the base: Table cheat.mti is "
          "damaged\r\nThe base was left exactly as it was before this update.");
  EXPECT_EQ(std::vector<std::string>(ui_.events.begin() + 7, ui_.events.end()),
            Events({"normal cursor", "close window"}));
}

TEST_F(UpdateRunTest, WithoutBackupsAFailedBaseKeepsNoFolderAndTheOldFilesOfAnUpdatedOneGo) {
  Install(BaseVersion::k2002v2);
  Install(BaseVersion::k2006);
  // With backups off, the failed 2002 v2 base must keep no working copy folder, and 2006's old
  // files are deleted rather than kept.
  tables_.Get(Folder(BaseVersion::k2002v2) + "walk.mti").fail_open = true;

  EXPECT_EQ(Run(UpdateEntry::kUpdateButton, false), UpdateRunEnd::kCompleted);

  EXPECT_EQ(ui_.backups, std::vector<std::string>{""});  // 2006 updated, its old files deleted
  for (BaseVersion version : {BaseVersion::k2002v2, BaseVersion::k2006}) {
    for (const auto& entry : std::filesystem::directory_iterator(Folder(version))) {
      EXPECT_FALSE(entry.is_directory()) << entry.path();
    }
  }
  // The listing is the second-to-last event, just before the normal cursor.
  EXPECT_NE(ui_.events[ui_.events.size() - 2].find(
                "Hintarium-Database 2002 v2.0 in " + Folder(BaseVersion::k2002v2) +
                ": not updated - stopped while carrying the issue into the base"),
            std::string::npos);
}

TEST_F(UpdateRunTest, AMissingBaseFolderIsListedAsNotFound) {
  Install(BaseVersion::k2002v2);
  // The 2004 key names a folder that was never created.
  registry_.SetString(RegistryKeyOf(BaseVersion::k2004), "Cheat", scratch_.path() + "/gone/");
  registry_.SetInteger(RegistryKeyOf(BaseVersion::k2004), "Zahl", 1);

  EXPECT_EQ(Run(UpdateEntry::kDirectUpdate), UpdateRunEnd::kCompleted);

  EXPECT_EQ(ui_.events[3], "transferred 2002v2");
  // The events before this are the wait cursor, the progress bar, 2002 v2's line, its transfer and
  // 2004's line.
  EXPECT_EQ(ui_.events[5], "not found 2004");
  EXPECT_EQ(ui_.events[6],
            "message Hintarium-DataBase updated, except for these bases:\r\n\r\nHintarium-Database "
            "2004 in " +
                scratch_.path() + "/gone/: not found - the folder " + scratch_.path() +
                "/gone/ no longer exists (a stale registry entry); nothing to update there");
}

TEST_F(UpdateRunTest, AFaultTheCheckFindsKeepsTheUpdateOutOfTheBase) {
  Install(BaseVersion::k2001);
  // A fault found by the table check on 2001's cheat.mti keeps the whole update out, so the folder
  // stays byte for byte the same.
  tables_.mti_faults[Folder(BaseVersion::k2001) + "cheat.mti"] = {
      "index 1: key order broken at record 3"};
  auto before = FolderContents(Folder(BaseVersion::k2001));

  Run(UpdateEntry::kUpdateButton);

  EXPECT_EQ(FolderContents(Folder(BaseVersion::k2001)), before);
  ASSERT_GE(ui_.events.size(), 2u);
  std::string message = ui_.events[ui_.events.size() - 2];
  EXPECT_NE(
      message.find(
          "not updated - stopped while checking the updated tables (table cheat.mti): index 1: key "
          "order broken at record 3\r\nThe update would have left a damaged table"),
      std::string::npos)
      << message;
  // The message also names the tool command that checks the table.
  EXPECT_NE(message.find("hintarium-tool mti check " + Folder(BaseVersion::k2001) + "cheat.mti"),
            std::string::npos);
}

TEST_F(UpdateRunTest, UntitledIssueRecordsAreNamedAndCarriedNowhere) {
  Install(BaseVersion::k2002v2);
  RecordingDataset& news = tables_.Get(tables_.IssueKey(IssueTable::kNews));
  // Records 2 and 3 have an empty and an all-space title, and both are named as left out.
  news.AddRecord(
      InFieldOrder(news, {{"Titel", T("")}, {"Text", T("no title")}, {"Date", D(kIssueDate)}}));
  news.AddRecord(InFieldOrder(
      news, {{"Titel", T("  ")}, {"Text", T("blank title")}, {"Date", D(kIssueDate)}}));

  Run(UpdateEntry::kUpdateButton);

  EXPECT_EQ(ui_.left_out, (std::vector<std::string>{"news.mti record 2 (no title)",
                                                    "news.mti record 3 (no title)"}));
  RecordingDataset& cheat = tables_.Get(Folder(BaseVersion::k2002v2) + "cheat.mti");
  cheat.Open();
  EXPECT_EQ(cheat.RecordCount(), 1);  // Alpha only
}

TEST_F(UpdateRunTest, BacksUpEachBaseBeforeWritingIntoIt) {
  Install(BaseVersion::k2002v2);
  Install(BaseVersion::k2006);

  Run(UpdateEntry::kUpdateButton);

  ASSERT_EQ(ui_.backups.size(), 2u);
  std::string edb = ui_.backups[0];  // the Update button handles 2006 before 2002 v2
  // Backups are folders whose names start with "backup-" inside the base's own folder.
  EXPECT_TRUE(edb.starts_with(Folder(BaseVersion::k2006) + "backup-")) << edb;
  EXPECT_TRUE(std::filesystem::exists(edb + "hintarium.edb"));
  std::string mti = ui_.backups[1];
  for (const char* name : {"cheat.mti", "walk.mti", "konsole.mti"}) {
    EXPECT_TRUE(std::filesystem::exists(mti + name)) << name;
  }
}

}  // namespace
}  // namespace hintarium
