// The update run from the viewer's Update button, on real .mti tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <filesystem>

#include "mti/mini_table.h"
#include "update/transfer_test_support.h"
#include "viewer/content_page.h"
#include "viewer/flat_button.h"
#include "viewer/title_grid.h"
#include "viewer/update_page.h"
#include "viewer/viewer_base_tables.h"
#include "viewer/window_test_support.h"
#include "viewer/window_update_run.h"
#include "viewer/window_update_run_ui.h"

namespace hintarium {
namespace {

using namespace transfer_test;

// The backup folders the run left in `folder`.
std::vector<std::string> BackupFolders(const std::string& folder) {
  // Only the top level of `folder` is scanned. Each match gets "/" appended so a file name can be
  // concatenated directly. Iteration order is unspecified, so the tests index only when exactly
  // one folder was found.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with("backup-")) {
      found.push_back(entry.path().string() + "/");
    }
  }
  return found;
}

// A viewer on an issue in .mti files, with a 2002 v2 base registered.
class UpdateWindowTest : public ::testing::Test {
 protected:
  // Writes the issue tables: News.mti with Alpha and Beta, walks.mti with one walkthrough, and
  // kons.mti with two console entries. It then registers the 2002 v2 base. The base files
  // themselves are written per test by `CreateBase`, so a test can change the cheat columns first.
  void SetUp() override {
    files_.Create(files_.IssueFolder() + "News.mti", IssueCheatColumns(),
                  {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}},
                   {{"Titel", T("Beta")}, {"Text", T("Beta issue")}, {"Date", D(kIssueDate)}}});
    files_.Create(files_.IssueFolder() + "walks.mti", IssueCheatColumns(),
                  {{{"Titel", T("Walk")}, {"Text", T("Walk issue")}, {"Date", D(kIssueDate)}}});
    files_.Create(files_.IssueFolder() + "kons.mti", IssueConsoleColumns(),
                  {{{"Titel", T("Mario")},
                    {"Text", T("Mario issue")},
                    {"Date", D(kIssueDate)},
                    {"System", T("N64")}},
                   {{"Titel", T("Zelda")},
                    {"Text", T("Zelda issue")},
                    {"Date", D(kIssueDate)},
                    {"System", T("N64")}}});
    fake_.settings.Set("IssueFolder", files_.IssueFolder());
    // The registry's "Cheat" value holds the base folder; `FormCreate` and the run find the base
    // from it.
    fake_.registry.SetString(RegistryKeyOf(BaseVersion::k2002v2), "Cheat", Base());
    fake_.registry.SetInteger(RegistryKeyOf(BaseVersion::k2002v2), "Zahl", 1);
  }

  std::string Base() const { return files_.BaseFolder(); }
  void CreateBase(const Columns& cheat_columns) {
    // The base holds one older "Alpha" with Flag "1" and empty walk and konsole tables. A
    // successful update yields 2, 1 and 2 rows.
    files_.Create(Base() + "cheat.mti", cheat_columns,
                  {{{"Titel", T("Alpha")},
                    {"Text", T("Alpha base")},
                    {"Date", D(kOlder)},
                    {"Flag", T("1")}}});
    files_.Create(Base() + "walk.mti", Walk2002v2Columns(), {});
    files_.Create(Base() + "konsole.mti", Konsole2002v2Columns(), {});
  }
  // Must come after `SetUp` and `CreateBase`, because the constructor reads the settings and
  // probes the registry.
  void OpenViewer() {
    viewer_ = std::make_unique<TForm1>(fake_.services, OpenIssueTables(files_.IssueFolder()));
    viewer_->show();
    viewer_->ShowPage(TForm1::kUpdate);
  }
  UpdatePage& Page() { return viewer_->UpdatesPage(); }
  // Returns 1-based row numbers. The registered 2002 v2 base appears as row 3, i.e. index 2.
  std::vector<int> VisibleCheckMarks() {
    std::vector<int> rows;
    for (int row = 0; row < UpdatePage::kRows; ++row) {
      if (Page().CheckMark(row)->isVisibleTo(viewer_.get())) rows.push_back(row + 1);
    }
    return rows;
  }

  // Members are destroyed in reverse order, so the viewer goes before the services and files it
  // uses.
  MtiFileBackend files_;
  FakeServices fake_;
  std::unique_ptr<TForm1> viewer_;
};

TEST_F(UpdateWindowTest, UpdateCarriesTheIssueAndShowsTheCheckMark) {
  CreateBase(Cheat2002v2Columns());
  OpenViewer();
  viewer_->PcCheatsPage().dataset().Last();  // the lists start again at their first record
  ASSERT_FALSE(Page().Successful()->isVisibleTo(viewer_.get()));

  // The click runs the whole update before returning, so every check below sees the finished run.
  Page().UpdateButton()->click();

  EXPECT_EQ(VisibleCheckMarks(), std::vector<int>{3});
  EXPECT_TRUE(Page().Successful()->isVisibleTo(viewer_.get()));
  EXPECT_EQ(Page().Successful()->text(), QStringLiteral(" Succsessful "));
  EXPECT_EQ(Page().Edit3()->text(), QString::fromStdString(Base()));
  // A finished run leaves the progress bar at its maximum.
  EXPECT_EQ(Page().ProgressBar1()->value(), Page().ProgressBar1()->maximum());
  EXPECT_TRUE(fake_.dialogs.messages.empty());
  // The run asks the process service to end these two programs, in this order.
  EXPECT_EQ(fake_.processes.terminated, (std::vector<std::string>{"Hdb0401.exe", "Base2002.exe"}));
  EXPECT_TRUE(fake_.shell.opened.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(viewer_->isVisible());
  EXPECT_EQ(viewer_->PageControl1().currentIndex(), TForm1::kUpdate);

  // Alpha now carries the issue's text, and Beta was added from the issue.
  std::vector<Row> cheat = files_.Read(Base() + "cheat.mti");
  ASSERT_EQ(cheat.size(), 2u);
  EXPECT_EQ(Text(RowWith(cheat, "Alpha"), "Text"), "Alpha issue");
  EXPECT_EQ(Text(RowWith(cheat, "Beta"), "Flag"), "2");
  EXPECT_EQ(files_.Read(Base() + "walk.mti").size(), 1u);
  EXPECT_EQ(files_.Read(Base() + "konsole.mti").size(), 2u);
  // Exactly one backup folder is left, holding the base's pre-update cheat.mti.
  ASSERT_EQ(BackupFolders(Base()).size(), 1u);
  EXPECT_EQ(Text(RowWith(files_.Read(BackupFolders(Base())[0] + "cheat.mti"), "Alpha"), "Text"),
            "Alpha base");

  // All three lists were reopened at record 1, with the grid on row 0. This includes the PC list
  // that was moved to its last record before the click.
  for (ContentPage* page :
       {&viewer_->PcCheatsPage(), &viewer_->WalkthroughPage(), &viewer_->ConsolePage()}) {
    ASSERT_TRUE(page->dataset().Active());
    EXPECT_EQ(page->dataset().RecNo(), 1);
    EXPECT_EQ(page->Grid()->currentIndex().row(), 0);
  }
  // Both counts match the issue files: two news entries and two console entries.
  EXPECT_EQ(viewer_->Table1().RecordCount(), 2);
  EXPECT_EQ(viewer_->tabelle5().RecordCount(), 2);
}

TEST_F(UpdateWindowTest, ATransferErrorShowsTheErrorBoxAndLeavesTheBaseAsItWas) {
  Columns without_rate = Cheat2002v2Columns();
  std::erase_if(without_rate, [](const Column& c) { return c.name == "rate"; });
  CreateBase(without_rate);  // the new cheat "Beta" cannot be written
  OpenViewer();

  Page().UpdateButton()->click();

  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  const RecordingDialogs::Message& box = fake_.dialogs.messages[0];
  EXPECT_EQ(box.caption, QStringLiteral("Hintarium 09.2006"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  // No backup folder is kept after a failed transfer.
  EXPECT_TRUE(BackupFolders(Base()).empty());
  EXPECT_TRUE(box.text.contains(QStringLiteral("rate"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.startsWith(QString::fromStdString(
      "No Hintarium-DataBase was updated:\n\nHintarium-Database 2002 v2.0 in " + Base() +
      ": not updated - stopped while carrying the issue into the base")))
      << box.text.toStdString();
  EXPECT_TRUE(
      box.text.endsWith(QStringLiteral("The base was left exactly as it was before this update.")))
      << box.text.toStdString();
  // The base keeps its single row, and the work folder is gone.
  EXPECT_EQ(files_.Read(Base() + "cheat.mti").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Base() + "hintarium-update-work"));

  // On failure too, the cursor is restored and the lists are open again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(VisibleCheckMarks().empty());
  EXPECT_FALSE(Page().Successful()->isVisibleTo(viewer_.get()));
  EXPECT_TRUE(viewer_->isVisible());
  EXPECT_TRUE(viewer_->Table1().Active()) << "the lists are open again";
  EXPECT_TRUE(viewer_->tabelle4().Active());
}

TEST_F(UpdateWindowTest, ARunningBaseProgramRefusesTheRunAndClosesTheViewer) {
  CreateBase(Cheat2002v2Columns());
  OpenViewer();
  // A 2004 `.edb` base is registered in a scratch folder, and a fake window with the 2004
  // program's class and title is added to the window list.
  ScratchFolder edb;
  edb.Write("hintarium.edb", "database");
  std::string folder = edb.path() + "/";
  fake_.registry.SetString(RegistryKeyOf(BaseVersion::k2004), "Cheat", folder);
  fake_.registry.SetInteger(RegistryKeyOf(BaseVersion::k2004), "Zahl", 1);
  fake_.windows.windows.insert({"TApplication", "Hintarium-DataBase 2004"});
  // The run gets fake tables instead of the viewer's, so the `.edb` base can pass its check.
  FakeBaseTables tables;  // an .edb base whose test passes, and an issue
  tables.Add(FakeBaseTables::EdbKey(folder + "hintarium.edb", "update"),
             MemoryFields(EdbUpdateColumns()));
  tables.Add(tables.IssueKey(IssueTable::kNews), MemoryFields(IssueCheatColumns()));
  tables.Add(tables.IssueKey(IssueTable::kWalks), MemoryFields(IssueCheatColumns()));
  tables.Add(tables.IssueKey(IssueTable::kKons), MemoryFields(IssueConsoleColumns()));
  bool finished = false;
  QObject::connect(viewer_.get(), &QDialog::finished, [&] { finished = true; });

  {
    // The inner block destroys `ui` before the checks run.
    WindowUpdateRunUi ui(*viewer_, *Page().ProgressBar1(), Page(), fake_.dialogs);
    RunUpdateFromWindow(UpdateEntry::kUpdateButton, fake_.services, tables, ui);
  }

  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages[0].caption, QStringLiteral("Hintarium 09.2006"));
  EXPECT_EQ(fake_.dialogs.messages[0].text,
            QStringLiteral("Please CLOSE your Copy of Hintarium-DataBase 2004\n"
                           "then come back and try again Update your TipLedger!"));
  EXPECT_EQ(fake_.dialogs.messages[0].icon, QMessageBox::NoIcon);
  // The refusal closes the viewer dialog, which emits `finished` and hides the window.
  EXPECT_TRUE(finished);
  EXPECT_FALSE(viewer_->isVisible());
  EXPECT_TRUE(VisibleCheckMarks().empty()) << "the run ends before any transfer";
  EXPECT_EQ(Text(RowWith(files_.Read(Base() + "cheat.mti"), "Alpha"), "Text"), "Alpha base");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(UpdateWindowTest, TheTransfersUseTheViewersTableObjects) {
  CreateBase(Cheat2002v2Columns());
  OpenViewer();
  BaseTables& tables = viewer_->UpdateTables();
  // The lookup ignores case, so "Cheat.MTI" maps to `tabelle1`, which takes exactly the path
  // given.
  EXPECT_EQ(&tables.MtiTable(Base() + "Cheat.MTI"), &viewer_->tabelle1());
  EXPECT_EQ(viewer_->tabelle1().TableName(), Base() + "Cheat.MTI");
  EXPECT_EQ(&tables.MtiTable(Base() + "new.mti"), &viewer_->tabelle3());
  EXPECT_EQ(&tables.MtiTable(Base() + "walk.mti"), &viewer_->tabelle6());
  EXPECT_EQ(&tables.MtiTable(Base() + "konsole.mti"), &viewer_->tabelle7());
  // No viewer object serves "other.mti".
  EXPECT_THROW(tables.MtiTable(Base() + "other.mti"), Exception);
  EXPECT_EQ(&tables.Issue(IssueTable::kNews), &viewer_->tabelle2());
  EXPECT_EQ(viewer_->tabelle2().TableName(), files_.IssueFolder() + "News.mti")
      << "the file as it is named";
  EXPECT_EQ(&tables.Issue(IssueTable::kWalks), &viewer_->tabelle4());
  EXPECT_EQ(&tables.Issue(IssueTable::kKons), &viewer_->tabelle5());
  EXPECT_TRUE(viewer_->tabelle4().Active()) << "already named so: left open";

  // `kPcCheats` closes only `Table1`.
  tables.CloseViewerLists(ViewerLists::kPcCheats);
  EXPECT_FALSE(viewer_->Table1().Active());
  EXPECT_TRUE(viewer_->tabelle5().Active());
  // A search left on a later title: the reopened list starts at its first record again, and
  // the search field no longer names the old title.
  viewer_->tabelle5().Last();
  viewer_->ConsolePage().SearchField()->setText(
      QString::fromStdString(viewer_->tabelle5().FieldByName("Titel").AsString()));
  tables.CloseViewerLists(ViewerLists::kAll);
  EXPECT_FALSE(viewer_->tabelle4().Active());
  EXPECT_FALSE(viewer_->tabelle5().Active());
  // While its table is closed, the PC cheats grid shows no rows.
  EXPECT_EQ(viewer_->PcCheatsPage().Grid()->model()->rowCount(), 0);
  // Reopening resets each list to record 1 and clears the console search field.
  tables.ReopenViewerLists(ViewerLists::kAll);
  EXPECT_EQ(viewer_->PcCheatsPage().Grid()->model()->rowCount(), 2);
  EXPECT_TRUE(viewer_->tabelle5().Active());
  EXPECT_EQ(viewer_->tabelle5().RecNo(), 1);
  EXPECT_EQ(viewer_->ConsolePage().SearchField()->text(), QString());
}

}  // namespace
}  // namespace hintarium
