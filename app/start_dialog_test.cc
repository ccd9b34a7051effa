/*
 * Drives TForm4 with FakeServices. Start fills a TableShelf with News (pc_count rows), walks (one
 * row) and kons (none), builds the viewer on that shelf and then the dialog. Install marks a base
 * as installed in the fake registry, and it must come before Start because the constructor probes
 * the bases. The tests cover the layout, the choice between Direct Update and the note, Enter,
 * keyboard use, About and New version, and a full Direct Update on real .mti files in folders with
 * non-ASCII names.
 */
#include "app/start_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "update/base_version.h"
#include "update/transfer_test_support.h"
#include "viewer/flat_button.h"
#include "viewer/update_page.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

class StartDialogTest : public ::testing::Test {
 protected:
  // The defaults of three News rows, one walk and no console entries give the counts 3, 1 and 0
  // that the first test checks.
  std::unique_ptr<TForm4> Start(int pc_count = 3) {
    std::vector<IssueRecord> pc;
    for (int i = 0; i < pc_count; ++i) pc.emplace_back("Title " + std::to_string(i), "text");
    shelf_.Put("News.mti", MakeIssueTable(pc));
    shelf_.Put("walks.mti", MakeIssueTable({{"Walk", "w"}}));
    shelf_.Put("kons.mti", MakeIssueTable({}, true));
    // The viewer is kept in the fixture because the dialog holds a reference to it.
    viewer_ = std::make_unique<TForm1>(fake_.services, shelf_.Opener());
    return std::make_unique<TForm4>(fake_.services, *viewer_);
  }
  void Install(BaseVersion version) {
    // A "Zahl" value of 1 under the base's registry key makes the probe count that base as
    // installed.
    fake_.registry.SetInteger(RegistryKeyOf(version), "Zahl", 1);
  }

  FakeServices fake_;
  TableShelf shelf_;
  std::unique_ptr<TForm1> viewer_;
};

TEST_F(StartDialogTest, ShowsItsControlsAndTheCounts) {
  auto start = Start();
  EXPECT_EQ(start->windowTitle(), QStringLiteral(" Hintarium 09.2006"));
  EXPECT_EQ(start->minimumSize(), QSize(394, 278));
  EXPECT_EQ(start->maximumSize(), QSize(394, 278));
  EXPECT_EQ(start->GroupBox1()->title(), QStringLiteral("[ https://www.hintarium.example/ ]"));
  EXPECT_EQ(start->SpeedButton1()->text(), QStringLiteral("-[ Enter Hintarium ]-"));
  EXPECT_EQ(start->AboutButton()->text(), QStringLiteral("       -[ About ]-         "));
  EXPECT_EQ(start->SpeedButton2()->text(), QStringLiteral("-[ Direct Update ]-   "));
  EXPECT_EQ(start->NewVersionButton()->text(),
            QStringLiteral("       -[ New version of Hintarium-DataBase 2006 ]-             "));
  EXPECT_EQ(start->findChild<QLabel*>("Label9")->text(), QStringLiteral("Console Cheats"));
  EXPECT_EQ(start->findChild<QLabel*>("Image1")->pixmap().size(), QSize(361, 112));
  // isVisibleTo checks the bar's own state before the dialog has ever been shown.
  EXPECT_FALSE(start->ProgressBar1()->isVisibleTo(start.get()));
  EXPECT_EQ(start->Label5()->text(), QString());  // counts come when the dialog is shown
  start->show();
  EXPECT_EQ(start->Label5()->text(), QStringLiteral("3"));
  EXPECT_EQ(start->Label6()->text(), QStringLiteral("1"));
  // The console list is empty, so its count is 0 and not blank.
  EXPECT_EQ(start->Label7()->text(), QStringLiteral("0"));
}

TEST_F(StartDialogTest, NoBaseInstalledHidesDirectUpdateAndShowsTheNote) {
  auto start = Start();
  start->show();
  EXPECT_FALSE(start->SpeedButton2()->isVisible());
  EXPECT_TRUE(start->Memo1()->isVisible());
  EXPECT_EQ(
      start->Memo1()->toPlainText(),
      QStringLiteral("\n           Hintarium-DataBase  \n  was not installed on your System."));
  EXPECT_TRUE(start->Memo1()->isReadOnly());
}

TEST_F(StartDialogTest, OnlyTheLastProbedBaseShowsDirectUpdate) {
  Install(BaseVersion::k2002v1);
  auto start = Start();
  start->show();
  EXPECT_TRUE(start->SpeedButton2()->isVisible());
  EXPECT_FALSE(start->Memo1()->isVisible());
  const std::vector<std::string>& lookups = fake_.registry.lookups();
  ASSERT_FALSE(lookups.empty());
  // Only the 2002 v1 base is installed, and the fake registry's last lookup names its key: probed
  // last, it still leaves Direct Update visible.
  EXPECT_NE(lookups.back().find("Base2002|"), std::string::npos);  // probed last
}

TEST_F(StartDialogTest, EnterRunsTheViewerThenEndsTheDialog) {
  auto start = Start();
  start->show();
  bool start_hidden_meanwhile = false;
  fake_.dialogs.on_modal = [&](QDialog& dialog) {
    // The dialog must already be hidden while the viewer runs modally.
    start_hidden_meanwhile = !start->isVisible();
    EXPECT_EQ(&dialog, viewer_.get());
    return 0;
  };
  bool finished = false;
  QObject::connect(start.get(), &QDialog::finished, [&] { finished = true; });
  start->SpeedButton1()->click();
  EXPECT_TRUE(start_hidden_meanwhile);
  EXPECT_TRUE(finished);
  // The viewer is the only modal run, recognised by its window title.
  EXPECT_EQ(fake_.dialogs.modal_titles, std::vector<QString>{QStringLiteral(" Hintarium 09.2006")});
}

TEST_F(StartDialogTest, TabAndEnterWorkTheButtons) {
  Install(BaseVersion::k2004);
  auto start = Start();
  start->show();
  start->activateWindow();
  // Key clicks need an active window, so the test waits for activation first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(start.get()));
  EXPECT_EQ(QApplication::focusWidget(), start->SpeedButton1());
  std::vector<QWidget*> visited;
  // Four Tabs from Enter visit every button and wrap around; Direct Update is in the chain only
  // because a base is installed.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(visited, (std::vector<QWidget*>{start->AboutButton(), start->SpeedButton2(),
                                            start->NewVersionButton(), start->SpeedButton1()}));
  // Return on the focused About button clicks it, which opens About modally.
  QTest::keyClick(start->AboutButton(), Qt::Key_Return);
  EXPECT_EQ(fake_.dialogs.modal_titles, std::vector<QString>{QStringLiteral("Hintarium")});
  // Escape does not end the program.
  QTest::keyClick(start.get(), Qt::Key_Escape);
  EXPECT_TRUE(start->isVisible());
}

TEST_F(StartDialogTest, AboutAndNewVersionDoTheirJobs) {
  auto start = Start();
  QStringList about_text;
  fake_.dialogs.on_modal = [&](QDialog& dialog) {
    // on_modal reads the About text while that dialog still exists, split into lines for the
    // comparison.
    about_text = dialog.findChild<QTextEdit*>("Memo1")->toPlainText().split(QLatin1Char('\n'));
    return 0;
  };
  start->AboutButton()->click();
  EXPECT_EQ(fake_.dialogs.modal_titles, std::vector<QString>{QStringLiteral("Hintarium")});
  EXPECT_EQ(about_text, (QStringList{"Hintarium online: www.hintarium.example", "",
                                     "PC-Games Hintarium", "CheatCodes and Hints", "", "", "", "",
                                     "-[ https://www.hintarium.example/ ]-",
                                     "-[ https://games.hintarium.example/ ]-",
                                     "-[ https://consoles.hintarium.example/ ]-", "", "   "}));

  start->NewVersionButton()->click();
  EXPECT_EQ(fake_.shell.opened,
            std::vector<std::string>{"https://mirror.hintarium.example/download/database-2006/"});
}

// Direct Update on an issue and a 2002 v2 base in .mti files, in folders whose names hold
// letters beyond ASCII and blanks.
TEST_F(StartDialogTest, DirectUpdateCarriesTheIssueThenEndsTheProgram) {
  using namespace transfer_test;
  MtiFileBackend files("Ausgabe \xC3\xA9t\xC3\xA9", "Spiele \xC3\xA4");
  files.Create(files.IssueFolder() + "News.mti", IssueCheatColumns(),
               {{{"Titel", T("Alpha")}, {"Text", T("Alpha issue")}, {"Date", D(kIssueDate)}},
                {{"Titel", T("Beta")}, {"Text", T("Beta issue")}, {"Date", D(kIssueDate)}}});
  files.Create(files.IssueFolder() + "walks.mti", IssueCheatColumns(), {});
  files.Create(files.IssueFolder() + "kons.mti", IssueConsoleColumns(), {});
  std::string base = files.BaseFolder();
  files.Create(
      base + "cheat.mti", Cheat2002v2Columns(),
      {{{"Titel", T("Alpha")}, {"Text", T("Alpha base")}, {"Date", D(kOlder)}, {"Flag", T("1")}}});
  files.Create(base + "walk.mti", Walk2002v2Columns(), {});
  files.Create(base + "konsole.mti", Konsole2002v2Columns(), {});
  // The base's folder is found through the registry "Cheat" value, and "Zahl" marks it as
  // installed.
  fake_.registry.SetString(RegistryKeyOf(BaseVersion::k2002v2), "Cheat", base);
  fake_.registry.SetInteger(RegistryKeyOf(BaseVersion::k2002v2), "Zahl", 1);
  fake_.settings.Set("IssueFolder", files.IssueFolder());
  // This viewer opens the real issue files, not the shelf.
  viewer_ = std::make_unique<TForm1>(fake_.services, OpenIssueTables(files.IssueFolder()));
  TForm4 start(fake_.services, *viewer_);
  start.show();
  ASSERT_TRUE(start.SpeedButton2()->isVisible());
  bool finished = false;
  QObject::connect(&start, &QDialog::finished, [&] { finished = true; });

  start.SpeedButton2()->click();

  // The fake records, in order, each process that the update terminates before it writes.
  EXPECT_EQ(fake_.processes.terminated, (std::vector<std::string>{"Hdb0401.exe", "Base2002.exe"}));
  EXPECT_TRUE(start.ProgressBar1()->isVisibleTo(&start));
  // A finished run leaves the bar visible and full.
  EXPECT_EQ(start.ProgressBar1()->value(), start.ProgressBar1()->maximum());
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages[0].caption, QStringLiteral("Hintarium 09.2006"));
  EXPECT_EQ(fake_.dialogs.messages[0].text,
            QStringLiteral("Hintarium-DataBase successfully updated"));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(start.isVisible());
  // After the update the issue folder's uninstal.exe is opened, with its path converted back to
  // Windows-1252 as the shell receives it.
  EXPECT_EQ(fake_.shell.opened,
            std::vector<std::string>{Utf8ToCp1252(files.IssueFolder()) + "uninstal.exe"});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(viewer_->UpdatesPage().CheckMark(2)->isVisibleTo(viewer_.get()))
      << "check marks are the viewer's";
  // The base's older Alpha record takes the issue's text, and Beta is added, giving two rows.
  EXPECT_EQ(Text(RowWith(files.Read(base + "cheat.mti"), "Alpha"), "Text"), "Alpha issue");
  EXPECT_EQ(files.Read(base + "cheat.mti").size(), 2u);
  viewer_.reset();  // its tables close before the folder goes
}

TEST_F(StartDialogTest, DirectUpdateWithNoUsableBaseStillEnds) {
  Install(BaseVersion::k2003);  // registered, but its database is missing
  auto start = Start();
  start->show();
  // The button is clicked even though the base's files are missing; the run must still report and
  // end.
  start->SpeedButton2()->click();
  // No success is claimed: the base is named as not found.
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_TRUE(fake_.dialogs.messages[0].text.startsWith(QStringLiteral(
      "No Hintarium-DataBase was updated:\n\nHintarium-Database 2003 in : not found - ")))
      << fake_.dialogs.messages[0].text.toStdString();
  EXPECT_FALSE(start->isVisible());
  ASSERT_EQ(fake_.shell.opened.size(), 1u);
  // A failed run also ends by opening uninstal.exe.
  EXPECT_TRUE(fake_.shell.opened[0].ends_with("/uninstal.exe"));
  // The busy cursor must be gone whether the run succeeded or failed.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace hintarium
