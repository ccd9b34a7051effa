/*
 * Builds three issue tables in memory on a TableShelf, opens a shown TForm1 over them with
 * FakeServices, and checks what the window displays, what the status panels read, which bytes
 * reach saved files and which addresses, dialogs and mails the services are asked for. Each
 * fixture test starts from a fresh window on record 1 of the PC cheats page. The two
 * ViewerStartTest cases fill their own registry or shelf to check the probe of installed bases and
 * the failure when a table cannot be opened.
 */
#include "viewer/viewer_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include "mti/mini_table.h"
#include "update/base_version.h"
#include "viewer/content_page.h"
#include "viewer/dataset_text_view.h"
#include "viewer/flat_button.h"
#include "viewer/info_page.h"
#include "viewer/links_page.h"
#include "viewer/news_page.h"
#include "viewer/panel_status_bar.h"
#include "viewer/title_grid.h"
#include "viewer/update_page.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

// The footer every save appends after the record text, with CRLF line ends as they reach the disk;
// the on-screen buffer holds the same footer with LF ends.
const char kFooter[] =
    " \r\n___________________________\r\n \r\nTaken from "
    "Hintarium\r\nhttps://www.hintarium.example/\r\n"
    "___________________________\r\n";

// The PC list gets four records in this order, so RecNo 1 to 4 and grid rows 0 to 3 map onto them;
// walkthroughs and console get two each.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Record 3 stores the single byte 0xe9 in both title and text, and the tests expect it shown
    // as U+00E9 and written back as the same byte; record 4 has an empty text for the footer-only
    // save.
    shelf_.Put("News.mti", MakeIssueTable({{"Age of Empires", "Press Enter and type:\r\nmarco"},
                                           {"Q-Ball", "Hold Q."},
                                           {"Caf\xe9 Tycoon", "Money: type caf\xe9\r\n"},
                                           {"Zork", ""}}));
    shelf_.Put("walks.mti", MakeIssueTable({{"Baldur's Gate", "Chapter 1"},
                                            {"Quest for Glory", "Walk north."}}));
    // The true argument adds a third column, the system, which the console page shows in its grid
    // and status panels.
    shelf_.Put(
        "kons.mti",
        MakeIssueTable({{"Gran Turismo", "All cars", "PS2"}, {"Halo", "God mode", "Xbox"}}, true));
    // The constructor opens the tables through the shelf's opener, so the shelf must be filled
    // before this line.
    viewer_ = std::make_unique<TForm1>(fake_.services, shelf_.Opener());
    // Shown so that clicks hit real cell rectangles and so that Exit can be seen to hide the
    // window.
    viewer_->show();
  }

  ContentPage& Pc() { return viewer_->PcCheatsPage(); }
  QString Panel(int n) { return viewer_->StatusBar1().PanelText(n); }
  // Clicks the centre of the cell's visual rectangle, so the grid's own mouse handling runs as for
  // a user instead of the current index being set directly.
  void ClickRow(ContentPage& page, int row, int column = 0) {
    TitleGrid* grid = page.Grid();
    QRect cell = grid->visualRect(grid->TableModel().index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Reads raw bytes so line ends and single-byte characters compare exactly; a failed open is
  // reported and the test goes on with an empty array.
  QByteArray ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  // Members are destroyed in reverse order, so viewer_ goes first, before the services and shelf
  // it holds references to.
  FakeServices fake_;
  TableShelf shelf_;
  std::unique_ptr<TForm1> viewer_;
};

// A fixed size reads back as equal minimum and maximum sizes.
TEST_F(ViewerTest, WindowHasItsFixedSizeCaptionAndPageButtons) {
  EXPECT_EQ(viewer_->windowTitle(), QStringLiteral(" Hintarium 09.2006"));
  EXPECT_EQ(viewer_->minimumSize(), QSize(797, 565));
  EXPECT_EQ(viewer_->maximumSize(), QSize(797, 565));
  EXPECT_FALSE(viewer_->windowFlags() & Qt::WindowCloseButtonHint);
  // Eight buttons: one per Page value in enum order, then Exit, so PageButtons()[p] belongs to
  // page p.
  const std::vector<std::pair<QString, QString>> expected{{"-[ PC Cheats ]-", "PC-Cheats"},
                                                          {"-[ PC Walk ]-", "PC Walkthroughs"},
                                                          {"-[ Console ]-", "Console Cheats"},
                                                          {"-[ Update ]-", "Update your DataBase"},
                                                          {"-[ Info ]-", "Info"},
                                                          {"-[ News ]-", "News"},
                                                          {"-[ Links ]-", "Links"},
                                                          {"-[ Exit ]-", "Exit"}};
  ASSERT_EQ(viewer_->PageButtons().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(viewer_->PageButtons()[i]->text(), expected[i].first);
    EXPECT_EQ(viewer_->PageButtons()[i]->toolTip(), expected[i].second);
  }
  EXPECT_EQ(viewer_->PageControl1().currentIndex(), TForm1::kPcCheats);
  // Label16 is found by object name, so renaming that label breaks this lookup.
  EXPECT_EQ(viewer_->findChild<QLabel*>("Label16")->text(), QStringLiteral("Hintarium 09/2006"));
  EXPECT_EQ(Pc().Grid()->TableModel().headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("PC Cheat Title"));
  EXPECT_EQ(
      viewer_->WalkthroughPage().Grid()->TableModel().headerData(0, Qt::Horizontal).toString(),
      QStringLiteral("PC WalkthroughsTitle"));
  EXPECT_EQ(viewer_->ConsolePage().Grid()->TableModel().headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("System"));
  EXPECT_EQ(viewer_->WalkthroughPage().SaveButton()->text(), QStringLiteral("-[  Save Walk ]-"));
  EXPECT_EQ(viewer_->WalkthroughPage().PrintButton()->toolTip(),
            QStringLiteral("Print Walkthrough"));
  // tabelle7 is the fifth transfer table; at startup each transfer table is named and writable but
  // not open.
  EXPECT_EQ(viewer_->tabelle7().TableName(), "konsole.mti");
  EXPECT_FALSE(viewer_->tabelle1().Active());
  EXPECT_FALSE(viewer_->tabelle1().ReadOnly());
}

TEST_F(ViewerTest, PageButtonsSwitchPagesAndClearThePanels) {
  // A row click first fills panel 0, so the loop proves that every page switch clears it again.
  ClickRow(Pc(), 1);
  EXPECT_FALSE(Panel(0).isEmpty());
  // Runs kPcCheats up to kLinks, the seven page buttons; Exit comes after the loop because it
  // closes the window.
  for (int page = TForm1::kPcCheats; page < TForm1::kPageCount; ++page) {
    viewer_->PageButtons()[page]->click();
    EXPECT_EQ(viewer_->PageControl1().currentIndex(), page);
    EXPECT_EQ(Panel(0), QString());
    EXPECT_EQ(Panel(1), QString());
    EXPECT_EQ(Panel(2), QString());
  }
  // Exit closes the dialog with Accepted, not Rejected.
  viewer_->PageButtons().back()->click();
  EXPECT_FALSE(viewer_->isVisible());
  EXPECT_EQ(viewer_->result(), QDialog::Accepted);
}

TEST_F(ViewerTest, TypingSearchesFromTheStartAndKeepsTheLastFind) {
  QLineEdit* edit = Pc().SearchField();
  // Search jumps to the first title beginning with the typed text; RecNo is 1-based and the grid
  // row 0-based, so RecNo 2 is row 1.
  QTest::keyClicks(edit, "q");
  EXPECT_EQ(Pc().dataset().RecNo(), 2);
  EXPECT_EQ(Pc().Grid()->currentIndex().row(), 1);
  EXPECT_EQ(Pc().TextView()->toPlainText(), QStringLiteral("Hold Q."));
  // A failed match keeps what was typed and leaves the record where the last match put it.
  QTest::keyClicks(edit, "u");  // no title begins with "qu"
  EXPECT_EQ(edit->text(), QStringLiteral("qu"));
  EXPECT_EQ(Pc().dataset().RecNo(), 2);
  // setText triggers the search as typing does, and case is ignored: "ZO" finds Zork, record 4.
  edit->setText(QStringLiteral("ZO"));
  EXPECT_EQ(Pc().dataset().RecNo(), 4);
  // The capital É finds the title stored with a lower-case é, so case folding reaches that letter
  // too.
  edit->setText(QStringLiteral("caf\u00c9"));  // accented letters are searched as stored
  EXPECT_EQ(Pc().dataset().RecNo(), 3);
  EXPECT_EQ(Pc().Grid()->TableModel().data(Pc().Grid()->TableModel().index(2, 0)).toString(),
            QStringLiteral("Caf\u00e9 Tycoon"));
  // The text view turns the stored CRLF into a single newline.
  EXPECT_EQ(Pc().TextView()->toPlainText(), QStringLiteral("Money: type caf\u00e9\n"));

  // Reset empties the field and returns to record 1, grid row 0.
  Pc().ResetButton()->click();
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(Pc().dataset().RecNo(), 1);
  EXPECT_EQ(Pc().Grid()->currentIndex().row(), 0);
}

TEST_F(ViewerTest, GridClickAndKeysFillTheStatusPanels) {
  // On the PC page panel 0 reads the position as "Cheat n / count", panel 1 the system, panel 2
  // the title.
  ClickRow(Pc(), 1);
  EXPECT_EQ(Panel(0), QStringLiteral("Cheat 2 / 4"));
  EXPECT_EQ(Panel(1), QStringLiteral("System: PC-Cheat"));
  EXPECT_EQ(Panel(2), QStringLiteral("Q-Ball"));
  EXPECT_EQ(Pc().TextView()->toPlainText(), QStringLiteral("Hold Q."));

  viewer_->StatusBar1().SetPanelText(1, QStringLiteral("kept"));
  // Panels follow key release, not press: after the press panel 0 still reads record 2, after the
  // release record 3.
  QTest::keyPress(Pc().Grid(), Qt::Key_Down);
  EXPECT_EQ(Panel(0), QStringLiteral("Cheat 2 / 4"));  // before the grid moves
  QTest::keyRelease(Pc().Grid(), Qt::Key_Down);
  EXPECT_EQ(Panel(0), QStringLiteral("Cheat 3 / 4"));
  EXPECT_EQ(Panel(2), QStringLiteral("Caf\u00e9 Tycoon"));
  EXPECT_EQ(Panel(1), QStringLiteral("kept"));  // key presses leave the system panel on this page

  // On the console page a click fills panel 2 with the clicked cell, here column 1, and panel 1
  // with the row's system; a Down key then rewrites all three panels, panel 1 included, unlike the
  // PC page.
  viewer_->PageButtons()[TForm1::kConsole]->click();
  ContentPage& console = viewer_->ConsolePage();
  ClickRow(console, 0, 1);
  EXPECT_EQ(Panel(2), QStringLiteral("PS2"));
  EXPECT_EQ(Panel(1), QStringLiteral("System: PS2"));
  QTest::keyClick(console.Grid(), Qt::Key_Down);
  EXPECT_EQ(Panel(0), QStringLiteral("Cheat 2 / 2"));
  EXPECT_EQ(Panel(1), QStringLiteral("System: Xbox"));
  EXPECT_EQ(Panel(2), QStringLiteral("Xbox"));

  // The page switch cleared the panels, so the walkthrough system text and the count 2 / 2 come
  // from this click alone.
  viewer_->PageButtons()[TForm1::kWalkthroughs]->click();
  ClickRow(viewer_->WalkthroughPage(), 1);
  EXPECT_EQ(Panel(1), QStringLiteral("System: PC-Walk"));
  EXPECT_EQ(Panel(0), QStringLiteral("Cheat 2 / 2"));
}

TEST_F(ViewerTest, SavingWritesTheTextAndTheFooterWithCrLf) {
  QString path = fake_.folder.filePath("saved.txt");
  // Save proposes the record's title as file name, writes the text with CRLF plus the footer, and
  // leaves the buffer unmodified with LF ends.
  fake_.dialogs.save_answer = path;
  Pc().SaveButton()->click();
  ASSERT_EQ(fake_.dialogs.proposed_names.size(), 1u);
  EXPECT_EQ(fake_.dialogs.proposed_names[0], QStringLiteral("Age of Empires"));
  EXPECT_EQ(ReadFile(path), QByteArray("Press Enter and type:\r\nmarco\r\n") + kFooter);
  EXPECT_FALSE(Pc().Buffer()->document()->isModified());
  EXPECT_TRUE(Pc().Buffer()->toPlainText().endsWith(QStringLiteral(
      "Taken from Hintarium\nhttps://www.hintarium.example/\n___________________________")));

  // Searching "caf" moves to record 3 before saving; its proposal carries the folder of the
  // previous save, so the dialog starts where the user last saved.
  Pc().SearchField()->setText(QStringLiteral("caf"));  // stored bytes are written as stored
  Pc().SaveButton()->click();
  EXPECT_EQ(ReadFile(path), QByteArray("Money: type caf\xe9\r\n") + kFooter);
  ASSERT_EQ(fake_.dialogs.proposed_names.size(), 2u);
  EXPECT_EQ(fake_.dialogs.proposed_names[1],
            QDir(fake_.folder.path()).filePath(QStringLiteral("Caf\u00e9 Tycoon")))
      << "the dialog starts in the folder used last";

  // Record 4's text is empty, so the file holds the footer alone, leading space line included.
  Pc().SearchField()->setText(QStringLiteral("zork"));  // an empty text: the footer alone
  Pc().SaveButton()->click();
  EXPECT_EQ(ReadFile(path), QByteArray(kFooter));
}

TEST_F(ViewerTest, SaveAddsTheExtensionAndReportsWhatCannotBeWritten) {
  // A name without an extension gets .txt added, and a successful save shows no message.
  fake_.dialogs.save_answer = fake_.folder.filePath("Age of Empires");
  Pc().SaveButton()->click();
  EXPECT_TRUE(QFile::exists(fake_.folder.filePath("Age of Empires.txt")));
  EXPECT_TRUE(fake_.dialogs.messages.empty());

  // A cancelled dialog writes nothing: the earlier file still begins with record 1's text.
  fake_.dialogs.save_answer.reset();  // cancelled
  Pc().SearchField()->setText(QStringLiteral("zork"));
  Pc().SaveButton()->click();
  EXPECT_EQ(ReadFile(fake_.folder.filePath("Age of Empires.txt")).left(5), QByteArray("Press"));

  // A path in a folder that does not exist gives exactly one message under the window caption, and
  // no folder is created on the way.
  fake_.dialogs.save_answer = fake_.folder.filePath("missing/folder/x.txt");
  Pc().SaveButton()->click();
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages[0].caption, QStringLiteral("Hintarium 09.2006"));
  EXPECT_TRUE(fake_.dialogs.messages[0].text.startsWith(QStringLiteral("Cannot create file")));
  EXPECT_FALSE(QFile::exists(fake_.folder.filePath("missing")));
}

TEST_F(ViewerTest, PrintingWritesThePagesOfTextAndFooter) {
  // Before pdf_path is set the click is treated as a cancel: nothing reaches the buffer.
  Pc().PrintButton()->click();  // cancelled: nothing printed
  EXPECT_TRUE(Pc().Buffer()->toPlainText().isEmpty());

  // 150 lines are enough to need at least two printed pages; Edit, SetAsString and Post change the
  // current record so the print reads the new text.
  std::string long_text;
  for (int i = 0; i < 150; ++i) long_text += "Line " + std::to_string(i) + "\r\n";
  Pc().dataset().Edit();
  Pc().dataset().FieldByName("Text").SetAsString(long_text);
  Pc().dataset().Post();
  fake_.dialogs.pdf_path = fake_.folder.filePath("print.pdf");
  Pc().PrintButton()->click();
  QByteArray pdf = ReadFile(fake_.dialogs.pdf_path);
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  // Counts page objects: "/Type /Page" followed by a line end excludes "/Type /Pages"; if neither
  // ending occurs, all matches minus the Pages tree nodes are used.
  int pages =
      static_cast<int>(pdf.count("/Type /Page\n")) + static_cast<int>(pdf.count("/Type /Page\r"));
  if (pages == 0)
    pages =
        static_cast<int>(pdf.count("/Type /Page")) - static_cast<int>(pdf.count("/Type /Pages"));
  EXPECT_GE(pages, 2);
  EXPECT_TRUE(Pc().Buffer()->toPlainText().startsWith(QStringLiteral("Line 0\nLine 1\n")));
  EXPECT_TRUE(Pc().Buffer()->toPlainText().contains(QStringLiteral("Taken from Hintarium")));
}

TEST_F(ViewerTest, CopyTakesTheSelectionOnly) {
  // With nothing selected, copying leaves the clipboard as it was; with the whole text selected it
  // copies LF-ended text without the footer.
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  Pc().TextView()->CopySelection();
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
  Pc().TextView()->SelectWholeText();
  Pc().TextView()->CopySelection();
  EXPECT_EQ(clipboard->text(), QStringLiteral("Press Enter and type:\nmarco"));
}

TEST_F(ViewerTest, LinkButtonsOpenTheirAddresses) {
  UpdatePage& update = viewer_->UpdatesPage();
  // Each button asks the shell to open one address, recorded in click order: two update servers,
  // the news download, info subscribe and forum, then each link-page button left to right.
  update.Server1Button()->click();
  update.Server2Button()->click();
  viewer_->ProductNewsPage().DownloadButton()->click();
  viewer_->InformationPage().SubscribeButton()->click();
  viewer_->InformationPage().ForumButton()->click();
  for (FlatButton* button : viewer_->LinkPage().Buttons()) button->click();
  std::vector<std::string> expected{"https://www.hintarium.example/download/database-2006/",
                                    "https://mirror.hintarium.example/download/database-2006/",
                                    "https://www.hintarium.example/download/database-2006/",
                                    "https://www.hintarium.example/newsletter/",
                                    "https://www.hintarium.example/forum/",
                                    "https://www.hintarium.example/",
                                    "https://games.hintarium.example/",
                                    "https://consoles.hintarium.example/",
                                    "https://www.hintarium.example/forum/",
                                    "https://www.download-portal-one.example/hintarium/",
                                    "https://www.download-portal-two.example/hintarium/"};
  // Eleven numbered sites follow with two-digit numbers, then the mail link of the last button.
  for (int i = 1; i <= 11; ++i) {
    char site[64];
    std::snprintf(site, sizeof site, "https://www.cheat-site-%02d.example/", i);
    expected.push_back(site);
  }
  expected.push_back("mailto:submit@hintarium.example?subject=Submit a link..");
  EXPECT_EQ(fake_.shell.opened, expected);
  // Button texts keep their trailing spaces and are compared exactly.
  EXPECT_EQ(viewer_->LinkPage().Buttons()[0]->text(), QStringLiteral("Hintarium           "));
  EXPECT_EQ(viewer_->LinkPage().Buttons().back()->text(), QStringLiteral("Submit a link "));
}

TEST_F(ViewerTest, SubmissionMailCarriesTheChosenItemAsSubject) {
  InfoPage& info = viewer_->InformationPage();
  // Seven items and nothing chosen at start, so the first submit sends an empty subject; index 5
  // puts that item's text into the subject.
  EXPECT_EQ(info.ComboBox1()->count(), 7);
  EXPECT_EQ(info.ComboBox1()->currentIndex(), -1);
  info.SubmitButton()->click();
  info.ComboBox1()->setCurrentIndex(5);
  info.SubmitButton()->click();
  EXPECT_EQ(fake_.shell.opened,
            (std::vector<std::string>{
                "mailto:submit@hintarium.example?subject=",
                "mailto:submit@hintarium.example?subject=New Future for DataBase"}));
  EXPECT_EQ(info.SubmitButton()->toolTip(), QStringLiteral("Submit Infos"));
}

TEST_F(ViewerTest, CreditsButtonsOfTheThreePagesOpenTheCreditsBox) {
  // Each of the three content pages opens the same modal box once.
  Pc().CreditsButton()->click();
  viewer_->WalkthroughPage().CreditsButton()->click();
  viewer_->ConsolePage().CreditsButton()->click();
  EXPECT_EQ(fake_.dialogs.modal_titles, (std::vector<QString>(3, QStringLiteral(" Credits "))));
}

TEST_F(ViewerTest, InstalledListStartsWithTheDesignTexts) {
  UpdatePage& update = viewer_->UpdatesPage();
  // Before any probe result the design texts remain; the success label and each check mark start
  // hidden, yet every check mark already holds its picture.
  EXPECT_EQ(update.NameLabel(1)->text(), QStringLiteral(" Hintarium-Database 2002 v1.0"));
  EXPECT_FALSE(update.Successful()->isVisibleTo(viewer_.get()));
  for (int row = 0; row < UpdatePage::kRows; ++row) {
    EXPECT_FALSE(update.CheckMark(row)->isVisibleTo(viewer_.get()));
    EXPECT_FALSE(update.CheckMark(row)->pixmap().isNull()) << "check mark picture of row " << row;
  }
  EXPECT_EQ(update.ProgressBar1()->maximum(), 100);
  // Edit3, the folder line, is disabled, so it only shows the probed folder.
  EXPECT_FALSE(update.Edit3()->isEnabled());
}

TEST_F(ViewerTest, NoBaseInstalledReadsNoEverywhere) {
  UpdatePage& update = viewer_->UpdatesPage();
  // With an empty registry each of the kRows state labels reads No and the folder line stays
  // empty.
  for (int row = 0; row < UpdatePage::kRows; ++row)
    EXPECT_EQ(update.StateLabel(row)->text(), QStringLiteral("No"));
  EXPECT_EQ(update.Edit3()->text(), QString());
  // Object names run from Label26 for row 0 to Label43 for row 6.
  EXPECT_EQ(update.StateLabel(0)->objectName(), QStringLiteral("Label26"));
  EXPECT_EQ(update.StateLabel(6)->objectName(), QStringLiteral("Label43"));
}

// Registers the 2001 and 2004 bases with a count and a folder: rows 0 and 4 read Yes, and the
// folder line keeps the 2004 folder, the one found later in row order.
TEST(ViewerStartTest, InstalledBasesKeepYesAndTheLastFolderStays) {
  FakeServices fake;
  for (auto [version, folder] : {std::pair{BaseVersion::k2001, "/games/base2001/"},
                                 std::pair{BaseVersion::k2004, "/games/base2004/"}}) {
    fake.registry.SetInteger(RegistryKeyOf(version), "Zahl", 100);
    fake.registry.SetString(RegistryKeyOf(version), "Cheat", folder);
  }
  TableShelf shelf;
  shelf.Put("News.mti", MakeIssueTable({}));
  shelf.Put("walks.mti", MakeIssueTable({}));
  shelf.Put("kons.mti", MakeIssueTable({}, true));
  TForm1 viewer(fake.services, shelf.Opener());
  std::vector<QString> states;
  for (int row = 0; row < UpdatePage::kRows; ++row)
    states.push_back(viewer.UpdatesPage().StateLabel(row)->text());
  EXPECT_EQ(states, (std::vector<QString>{"Yes", "No", "No", "No", "Yes", "No", "No"}));
  EXPECT_EQ(viewer.UpdatesPage().Edit3()->text(), QStringLiteral("/games/base2004/"));
}

// Only News.mti is on the shelf, so opening the other tables throws Exception out of the
// constructor and no window exists.
TEST(ViewerStartTest, ATableThatDoesNotOpenStopsTheViewer) {
  FakeServices fake;
  TableShelf shelf;
  shelf.Put("News.mti", MakeIssueTable({}));
  EXPECT_THROW(TForm1(fake.services, shelf.Opener()), Exception);
}

}  // namespace
}  // namespace hintarium
