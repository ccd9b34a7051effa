// The update run on real .mti table files, as the command-line tool runs it.

#include <gtest/gtest.h>

#include "platform/fake_process_control.h"
#include "platform/fake_registry.h"
#include "platform/fake_shell.h"
#include "platform/fake_window_finder.h"
#include "update/fake_update_run_ui.h"
#include "update/transfer_test_support.h"
#include "update/repair_hint.h"
#include "update/update_run.h"

namespace hintarium {
namespace {

using namespace transfer_test;

TEST(UpdateRunFileTest, UpdatesAnMtiBaseKeepsItsBackupAndPassesTheEdbBaseBy) {
  MtiFileBackend files;
  // The viewer names the PC-cheat table "News.mti", the update "news.mti": one file.
  files.Create(files.IssueFolder() + "News.mti", IssueCheatColumns(),
               {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}},
                {{"Titel", T("Beta")}, {"Text", T("Beta issue")}, {"Date", D(kIssueDate)}}});
  files.Create(files.IssueFolder() + "walks.mti", IssueCheatColumns(), {});
  files.Create(files.IssueFolder() + "kons.mti", IssueConsoleColumns(),
               {{{"Titel", T("Mario")}, {"Text", T("Mario issue")}, {"Date", D(kIssueDate)}, {"System", T("Playstation")}}});
  std::string base = files.BaseFolder();
  files.Create(base + "cheat.mti", Cheat2002v2Columns(),
               {{{"Titel", T("Alpha")}, {"Text", T("Alpha base")}, {"Date", D(kOlder)}, {"Flag", T("1")}}});
  files.Create(base + "walk.mti", Walk2002v2Columns(), {});
  files.Create(base + "konsole.mti", Konsole2002v2Columns(), {});
  std::vector<Row> before = files.Read(base + "cheat.mti");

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

  EXPECT_EQ(RunUpdate(UpdateEntry::kUpdateButton, {registry, processes, windows, shell, files.Tables()}, ui),
            UpdateRunEnd::kCompleted);

  EXPECT_EQ(ui.events, (std::vector<std::string>{"wait cursor", "line " + edb.path() + "/", "skipped 2004", "line " + base,
                                                 "transferred 2002v2", "check mark 3", "normal cursor"}));
  std::vector<Row> cheat = files.Read(base + "cheat.mti");
  ASSERT_EQ(cheat.size(), 2u);
  EXPECT_EQ(Text(RowWith(cheat, "Alpha"), "Text"), "Alpha issue");
  EXPECT_EQ(Text(RowWith(cheat, "Beta"), "Flag"), "2");
  EXPECT_EQ(files.Read(base + "konsole.mti").size(), 1u);
  ASSERT_EQ(ui.backups.size(), 1u);
  EXPECT_EQ(files.Read(ui.backups[0] + "cheat.mti"), before);
  EXPECT_TRUE(files.Read(ui.backups[0] + "konsole.mti").empty());

  // The same issue again changes nothing.
  EXPECT_EQ(RunUpdate(UpdateEntry::kDirectUpdate, {registry, processes, windows, shell, files.Tables()}, ui, {false}),
            UpdateRunEnd::kCompleted);
  EXPECT_EQ(files.Read(base + "cheat.mti"), cheat);
}

// A 2002 v2 base on files whose "cheat.mti" cannot be opened, for the reason each case gives.
class UpdateRunErrorTest : public ::testing::Test {
 protected:
  UpdateRunErrorTest() {
    files_.Create(files_.IssueFolder() + "news.mti", IssueCheatColumns(),
                  {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}}});
    files_.Create(files_.IssueFolder() + "walks.mti", IssueCheatColumns(), {});
    files_.Create(files_.IssueFolder() + "kons.mti", IssueConsoleColumns(), {});
    files_.Create(cheat_, Cheat2002v2Columns(), {{{"Titel", T("Alpha")}, {"Text", T("Alpha base")}}});
    files_.Create(files_.BaseFolder() + "walk.mti", Walk2002v2Columns(), {});
    files_.Create(files_.BaseFolder() + "konsole.mti", Konsole2002v2Columns(), {});
    registry_.SetString(RegistryKeyOf(BaseVersion::k2002v2), "Cheat", files_.BaseFolder());
    registry_.SetInteger(RegistryKeyOf(BaseVersion::k2002v2), "Zahl", 7);
  }

  // The message of the error that stops the run.
  std::string RunError() {
    FakeProcessControl processes;
    FakeWindowFinder windows;
    FakeShell shell;
    FakeUpdateRunUi ui;
    try {
      RunUpdate(UpdateEntry::kUpdateButton, {registry_, processes, windows, shell, files_.Tables()}, ui, {false});
    } catch (const UpdateTransferError& error) {
      return error.what();
    }
    return "no error";
  }

  MtiFileBackend files_;
  std::string cheat_ = files_.BaseFolder() + "cheat.mti";
  FakeRegistry registry_;
};

TEST_F(UpdateRunErrorTest, DamagedBaseTableNamesTheCommandThatRebuildsIt) {
  std::filesystem::remove(files_.BaseFolder() + "cheat.ma1");
  std::string message = cheat_ + " cannot be opened for exclusive use.  The table may be corrupted. Suggest rebuild" +
                        "\r\nFile not found: " + files_.BaseFolder() + "cheat.ma1";
  EXPECT_EQ(RunError(), message + "\r\n\r\nThe table can be rebuilt from what is still readable:\r\n" +
                            MtiRebuildCommand(cheat_));
}

TEST_F(UpdateRunErrorTest, TableHeldByAnotherProgramGetsNoRepairHint) {
  TMiniTable holder;
  holder.SetTableName(cheat_);
  holder.Open();
  EXPECT_EQ(RunError(), cheat_ + " cannot be opened for exclusive use.");
}

}  // namespace
}  // namespace hintarium
