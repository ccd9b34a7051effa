// The update run on real .mti table files, as the command-line tool runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fake_process_control.h"
#include "platform/fake_registry.h"
#include "platform/fake_shell.h"
#include "platform/fake_window_finder.h"
#include "update/fake_update_run_ui.h"
#include "update/repair_hint.h"
#include "update/transfer_test_support.h"
#include "update/update_run.h"

namespace hintarium {

using mti::MtiRebuildCommand;
using mti::TMiniTable;

namespace {

// Reads the whole file in binary mode so that backups can be compared byte for byte.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using namespace transfer_test;

// The issue holds Alpha and Beta cheat records and one console record, while the base holds only
// an older Alpha. After the run, Alpha should carry the issue text and Beta should be added.
TEST(UpdateRunFileTest, UpdatesAnMtiBaseKeepsItsBackupAndPassesTheEdbBaseBy) {
  MtiFileBackend files;
  // The viewer names the PC-cheat table "News.mti", the update "news.mti": one file.
  files.Create(files.IssueFolder() + "News.mti", IssueCheatColumns(),
               {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}},
                {{"Titel", T("Beta")}, {"Text", T("Beta issue")}, {"Date", D(kIssueDate)}}});
  files.Create(files.IssueFolder() + "walks.mti", IssueCheatColumns(), {});
  files.Create(files.IssueFolder() + "kons.mti", IssueConsoleColumns(),
               {{{"Titel", T("Mario")},
                 {"Text", T("Mario issue")},
                 {"Date", D(kIssueDate)},
                 {"System", T("Playstation")}}});
  std::string base = files.BaseFolder();
  files.Create(
      base + "cheat.mti", Cheat2002v2Columns(),
      {{{"Titel", T("Alpha")}, {"Text", T("Alpha base")}, {"Date", D(kOlder)}, {"Flag", T("1")}}});
  files.Create(base + "walk.mti", Walk2002v2Columns(), {});
  files.Create(base + "konsole.mti", Konsole2002v2Columns(), {});
  // The rows and raw bytes from before the run are kept to prove that the backup holds exactly the
  // old files.
  std::vector<Row> before = files.Read(base + "cheat.mti");
  std::map<std::string, std::string> bytes_before;
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    bytes_before[entry.path().filename().string()] = FileBytes(entry.path().string());
  }

  // The 2004 folder holds a hintarium.edb that is not a database, so testing it fails and the run
  // passes that base by as not updated.
  ScratchFolder edb;
  edb.Write("hintarium.edb", "pages of a database");

  FakeRegistry registry;
  registry.SetString(RegistryKeyOf(BaseVersion::k2002v2), "Cheat", base);
  registry.SetInteger(RegistryKeyOf(BaseVersion::k2002v2), "Zahl", 7);
  registry.SetString(RegistryKeyOf(BaseVersion::k2004), "Cheat", edb.path() + "/");
  registry.SetInteger(RegistryKeyOf(BaseVersion::k2004), "Zahl", 7);
  FakeProcessControl processes;
  FakeWindowFinder windows;
  FakeShell shell;
  FakeUpdateRunUi ui;

  EXPECT_EQ(RunUpdate(UpdateEntry::kUpdateButton,
                      {registry, processes, windows, shell, files.Tables()}, ui),
            UpdateRunEnd::kCompleted);

  // The "database" that is none is named at the end, untouched; the .mti base is updated.
  ASSERT_EQ(ui.events.size(), 8u);
  // The Update button probes 2004 before 2002 v2, so the edb folder shows in the line first; the
  // updated 2002 v2 base gets the check mark in row 3.
  EXPECT_EQ(std::vector<std::string>(ui.events.begin(), ui.events.begin() + 6),
            (std::vector<std::string>{"wait cursor", "line " + edb.path() + "/", "skipped 2004",
                                      "line " + base, "transferred 2002v2", "check mark 3"}));
  // Only the start of the message is fixed; the rest is whatever error testing the file produced.
  EXPECT_TRUE(
      ui.events[6].starts_with("message Hintarium-DataBase updated, except for these bases:\r\n\r\n"
                               "Hintarium-Database 2004 in " +
                               edb.path() + "/: not updated - stopped while testing the base: "))
      << ui.events[6];
  EXPECT_EQ(ui.events[7], "normal cursor");
  // The passed-by base keeps its file byte for byte.
  EXPECT_EQ(FileBytes(edb.path() + "/hintarium.edb"), "pages of a database");
  std::vector<Row> cheat = files.Read(base + "cheat.mti");
  // Two rows: Alpha updated in place and Beta added.
  ASSERT_EQ(cheat.size(), 2u);
  EXPECT_EQ(Text(RowWith(cheat, "Alpha"), "Text"), "Alpha issue");
  EXPECT_EQ(Text(RowWith(cheat, "Beta"), "Flag"), "2");
  EXPECT_EQ(files.Read(base + "konsole.mti").size(), 1u);
  // There is a single backup, belonging to the only base that was transferred.
  ASSERT_EQ(ui.backups.size(), 1u);
  // The backup holds the very files the user had, byte for byte, and nothing else.
  std::map<std::string, std::string> backup;
  for (const auto& entry : std::filesystem::directory_iterator(ui.backups[0])) {
    backup[entry.path().filename().string()] = FileBytes(entry.path().string());
  }
  EXPECT_EQ(backup, bytes_before);
  // Neither the working copy folder nor the journal remains once the swap is done.
  EXPECT_FALSE(std::filesystem::exists(base + "hintarium-update-work"));
  EXPECT_FALSE(std::filesystem::exists(base + "hintarium-update.journal"));
  EXPECT_EQ(files.Read(ui.backups[0] + "cheat.mti"), before);
  EXPECT_TRUE(files.Read(ui.backups[0] + "konsole.mti").empty());

  // The same issue again changes nothing.
  EXPECT_EQ(RunUpdate(UpdateEntry::kDirectUpdate,
                      {registry, processes, windows, shell, files.Tables()}, ui, {false}),
            UpdateRunEnd::kCompleted);
  EXPECT_EQ(files.Read(base + "cheat.mti"), cheat);
}

// A 2002 v2 base on files whose "cheat.mti" cannot be opened, for the reason each case gives.
class UpdateRunErrorTest : public ::testing::Test {
 protected:
  // Each case breaks the opening of cheat.mti in its own way; the base is otherwise complete with
  // its three tables and registered as 2002 v2.
  UpdateRunErrorTest() {
    files_.Create(files_.IssueFolder() + "news.mti", IssueCheatColumns(),
                  {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}}});
    files_.Create(files_.IssueFolder() + "walks.mti", IssueCheatColumns(), {});
    files_.Create(files_.IssueFolder() + "kons.mti", IssueConsoleColumns(), {});
    files_.Create(cheat_, Cheat2002v2Columns(),
                  {{{"Titel", T("Alpha")}, {"Text", T("Alpha base")}}});
    files_.Create(files_.BaseFolder() + "walk.mti", Walk2002v2Columns(), {});
    files_.Create(files_.BaseFolder() + "konsole.mti", Konsole2002v2Columns(), {});
    registry_.SetString(RegistryKeyOf(BaseVersion::k2002v2), "Cheat", files_.BaseFolder());
    registry_.SetInteger(RegistryKeyOf(BaseVersion::k2002v2), "Zahl", 7);
  }

  // What the run's last message says of the base.
  std::string RunError() {
    FakeProcessControl processes;
    FakeWindowFinder windows;
    FakeShell shell;
    FakeUpdateRunUi ui;
    RunUpdate(UpdateEntry::kUpdateButton, {registry_, processes, windows, shell, files_.Tables()},
              ui, {false});
    // Returns what follows "not updated - " in the first message event that lists the 2002 v2 base
    // as not updated, or "no error" when no event has that start.
    for (const std::string& event : ui.events) {
      std::string lead =
          "message No Hintarium-DataBase was updated:\r\n\r\nHintarium-Database 2002 v2.0 in " +
          files_.BaseFolder() + ": not updated - ";
      if (event.starts_with(lead)) return event.substr(lead.size());
    }
    return "no error";
  }

  MtiFileBackend files_;
  // This member is declared after files_, whose BaseFolder it uses; members are initialised in
  // declaration order.
  std::string cheat_ = files_.BaseFolder() + "cheat.mti";
  FakeRegistry registry_;
};

TEST_F(UpdateRunErrorTest, DamagedBaseTableNamesTheCommandThatRebuildsIt) {
  // Removing cheat.ma1 makes the table impossible to open, and the expected text ends with the
  // command that rebuilds cheat.mti.
  std::filesystem::remove(files_.BaseFolder() + "cheat.ma1");
  std::string message =
      cheat_ + " cannot be opened for exclusive use.  The table may be corrupted. Suggest rebuild" +
      "\r\nFile not found: " + files_.BaseFolder() + "cheat.ma1";
  EXPECT_EQ(RunError(),
            "stopped while carrying the issue into the base (table cheat.mti): " + message +
                "\r\nThe base was left exactly as it was before this update."
                "\r\n\r\nThe table can be rebuilt from what is still readable:\r\n" +
                MtiRebuildCommand(cheat_));
}

TEST_F(UpdateRunErrorTest, TableHeldByAnotherProgramGetsNoRepairHint) {
  // A table held open in this test blocks cheat.mti, so the run stops while copying into the
  // working copy and the message carries no rebuild command.
  TMiniTable holder;
  holder.SetTableName(cheat_);
  holder.Open();
  EXPECT_EQ(RunError(),
            "stopped while copying the base into its working copy: " + cheat_ +
                " cannot be opened for exclusive use.\r\nAnother program holds the base open; "
                "close it and "
                "update again. The base was left exactly as it was before this update.");
}

}  // namespace
}  // namespace hintarium
