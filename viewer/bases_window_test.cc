/*
 * Tests the window that searches all installed bases at once. A fixture installs a 2001 base with
 * two records, a 2004 base whose database file is filled with junk, and an issue with one record,
 * then builds the window over them. Each test first indexes through Indexed, then drives the
 * search field and the kind and base filters, and reads the results back through Rows. The second
 * test answers the save dialog through RecordingDialogs and checks the saved file's bytes.
 */
#include "viewer/bases_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "platform/scratch_folder.h"
#include "search/search_test_support.h"
#include "viewer/dataset_text_view.h"
#include "viewer/flat_button.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

using search::TestRecord;

// A 2001 base, a 2004 base whose file is damaged, and the issue.
class BasesWindowTest : public ::testing::Test {
 protected:
  BasesWindowTest() {
    search::IndexedBase base2001 = search::InstalledBaseAt(BaseVersion::k2001, scratch / "2001/");
    search::MakeMtiBase(base2001, {{{"Harbour Legion", "Collect the gold coins.\r\nThen sail.\r\n"},
                                    {"Iron Arena", "Hold the brake.\r\n"}}});
    search::IndexedBase base2004 = search::InstalledBaseAt(BaseVersion::k2004, scratch / "2004/");
    // Overwritten after the base is made so it cannot be read; the first test expects the status
    // line to name this base.
    scratch.Write("2004/hintarium.edb", std::string(4096, 'x'));
    search::IndexedBase issue = search::IssueAt(scratch / "issue/");
    // The issue's one record sits in the second of three record lists; it also holds "gold", so a
    // search for "gold" finds one hit in each of two bases.
    search::MakeMtiBase(issue, {{}, {{"Harbour Walk", "Row past the gold tower.\r\n"}}, {}});
    // The home page given here is the line the saved file's footer must carry.
    setup = {{base2001, base2004, issue},
             "864208642",
             scratch / "cache/bases.sqlite",
             "http://www.hintarium.example"};
  }

  // Starts the window's indexing and waits for its end.
  void Indexed(BasesWindow& window) {
    window.StartIndexing();
    QElapsedTimer clock;
    clock.start();
    // Events are processed while indexing runs; after 30 seconds the loop gives up, so a hung
    // index fails the assertion below instead of blocking.
    while (window.Indexing() && clock.elapsed() < 30000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.Indexing());
  }

  // Each top-level row becomes one string of its cells joined by '|', e.g. "2001|cheat|PC|Harbour
  // Legion|2004-01-14", so whole rows compare at once.
  QStringList Rows(BasesWindow& window) {
    QStringList rows;
    for (int i = 0; i < window.Hits()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = window.Hits()->topLevelItem(i);
      QStringList cells;
      for (int c = 0; c < item->columnCount(); ++c) cells << item->text(c);
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }

  ScratchFolder scratch;
  BasesWindowSetup setup;
  RecordingDialogs dialogs;
};

TEST_F(BasesWindowTest, ListsHitsWithTheirTextAndNamesTheSkippedBase) {
  BasesWindow window(setup, dialogs);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("All bases"));
  Indexed(window);
  EXPECT_FALSE(window.Progress()->isVisible());
  window.SearchField()->setText(QStringLiteral("gold"));
  window.SearchNow();
  QStringList rows = Rows(window);
  // The test does not rely on the order of hits from different bases; sorting makes the comparison
  // independent of it.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("2001|cheat|PC|Harbour Legion|2004-01-14"),
                               QStringLiteral("issue|walk|PC|Harbour Walk|2004-01-14")}));
  EXPECT_TRUE(window.StatusLine()->text().contains(QStringLiteral("2 hits")));
  window.SearchField()->setText(QStringLiteral("coins"));
  window.SearchNow();
  // The single hit for "coins" is shown with its CR LF breaks as plain line breaks.
  EXPECT_EQ(window.TextView()->toPlainText().toStdString(),
            "Collect the gold coins.\nThen sail.\n");
  window.SearchField()->setText(QStringLiteral("gold"));
  EXPECT_TRUE(window.StatusLine()->text().contains(QStringLiteral("2004: ")))
      << window.StatusLine()->text().toStdString();

  // Filtering by kind "walk" leaves only the issue's row, and the text view follows to that row's
  // text.
  window.KindFilter()->setCurrentIndex(window.KindFilter()->findData(QStringLiteral("walk")));
  EXPECT_EQ(Rows(window), QStringList{QStringLiteral("issue|walk|PC|Harbour Walk|2004-01-14")});
  EXPECT_EQ(window.TextView()->toPlainText().toStdString(), "Row past the gold tower.\n");
  window.KindFilter()->setCurrentIndex(0);
  window.BaseFilter()->setCurrentIndex(window.BaseFilter()->findData(QStringLiteral("2001")));
  EXPECT_EQ(Rows(window).size(), 1);

  window.SearchField()->setText(QStringLiteral("nothing"));
  window.SearchNow();
  EXPECT_TRUE(Rows(window).isEmpty());
  EXPECT_TRUE(window.TextView()->toPlainText().isEmpty());
  // With no hit there is no text to save, so the save button is off.
  EXPECT_FALSE(window.SaveButton()->isEnabled());
  EXPECT_TRUE(window.StatusLine()->text().contains(QStringLiteral("0 hits")));
}

TEST_F(BasesWindowTest, SavesTheChosenTextWithTheFooter) {
  BasesWindow window(setup, dialogs);
  Indexed(window);
  window.SearchField()->setText(QStringLiteral("harbour legion"));
  window.SearchNow();
  dialogs.save_answer = QString::fromStdString(scratch / "saved");
  window.SaveButton()->click();
  // The proposed name is the record's title; the answer has no dot, so the file lands at
  // "saved.txt".
  ASSERT_EQ(dialogs.proposed_names, std::vector<QString>{QStringLiteral("Harbour Legion")});
  std::ifstream file(scratch / "saved.txt", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(),
            "Collect the gold coins.\r\nThen sail.\r\n \r\n___________________________\r\n "
            "\r\nTaken from Hintarium\r\n"
            "http://www.hintarium.example\r\n___________________________\r\n");
}

}  // namespace
}  // namespace hintarium
