// The windows without a mouse: Tab order, visible focus, Enter and Space on the buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include "viewer/about_box.h"
#include "viewer/content_page.h"
#include "viewer/credits_box.h"
#include "viewer/dataset_text_view.h"
#include "viewer/flat_button.h"
#include "viewer/info_page.h"
#include "viewer/links_page.h"
#include "viewer/news_page.h"
#include "viewer/send_dialog.h"
#include "viewer/title_grid.h"
#include "viewer/update_page.h"
#include "viewer/viewer_window.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

// Shows `window`, makes it the active window and gives `first` the focus.
void Activate(QWidget& window, QWidget* first) {
  // Focus set before the window is active can be lost, so the wait comes first and the test stops
  // if activation never happens.
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // TabFocusReason makes the focus look as if Tab had reached the widget, so the dotted frame
  // shows.
  if (first != nullptr) first->setFocus(Qt::TabFocusReason);
}

// The widgets that have the focus after each of `count` presses of Tab.
std::vector<QWidget*> TabThrough(int count) {
  // Each Tab goes to the widget that holds the focus at that moment, and the new holder is then
  // recorded; the result lists where the focus landed, not where it started.
  std::vector<QWidget*> visited;
  for (int i = 0; i < count; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  return visited;
}

// Turns a QList into a std::vector so that EXPECT_EQ can compare it with a vector literal.
std::vector<QWidget*> Widgets(const QList<QWidget*>& list) { return {list.begin(), list.end()}; }

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One table for each of the three lists; the viewer opens them by these file names through the
    // shelf's opener.
    shelf_.Put("News.mti", MakeIssueTable({{"Age of Empires", "marco"}, {"Quake", "iddqd"}}));
    shelf_.Put("walks.mti", MakeIssueTable({{"Baldur's Gate", "Chapter 1"}}));
    shelf_.Put("kons.mti", MakeIssueTable({{"Halo", "God mode", "Xbox"}}, true));
    // The viewer gets fake services, so shell opens and modal dialogs are recorded rather than
    // carried out.
    viewer_ = std::make_unique<TForm1>(fake_.services, shelf_.Opener());
  }

  // Page values index PageButtons directly, so the button order must match the Page enum.
  FlatButton* PageButton(TForm1::Page page) const { return viewer_->PageButtons()[page]; }

  FakeServices fake_;
  TableShelf shelf_;
  std::unique_ptr<TForm1> viewer_;
};

TEST_F(KeyboardTest, TabRunsThroughThePageButtonsThenThePageShown) {
  Activate(*viewer_, nullptr);
  // The PC cheats page is shown first, and its search field takes the focus at once.
  EXPECT_EQ(QApplication::focusWidget(),
            viewer_->PcCheatsPage().SearchField());  // typing searches at once
  const std::vector<std::pair<TForm1::Page, QList<QWidget*>>> pages{
      {TForm1::kPcCheats, viewer_->PcCheatsPage().FocusOrder()},
      {TForm1::kWalkthroughs, viewer_->WalkthroughPage().FocusOrder()},
      {TForm1::kConsole, viewer_->ConsolePage().FocusOrder()},
      {TForm1::kUpdate, viewer_->UpdatesPage().FocusOrder()},
      {TForm1::kInfo, viewer_->InformationPage().FocusOrder()},
      {TForm1::kNews, viewer_->ProductNewsPage().FocusOrder()},
      {TForm1::kLinks, viewer_->LinkPage().FocusOrder()}};
  const ContentPage& pc = viewer_->PcCheatsPage();
  EXPECT_EQ(Widgets(pc.FocusOrder()),
            (std::vector<QWidget*>{pc.SearchField(), pc.ResetButton(), pc.Grid(), pc.SaveButton(),
                                   pc.PrintButton(), pc.SendButton(), pc.CreditsButton(),
                                   pc.TextView()}));
  // For each page, Tab starts at the first page button, visits the remaining page buttons, then
  // that page's controls, and wraps back to the first page button. The expected length is
  // therefore (page buttons - 1) + page controls + 1.
  for (const auto& [page, controls] : pages) {
    viewer_->ShowPage(page);
    // Reset here for each page, because the previous loop left the focus on the first page button
    // after wrapping.
    PageButton(TForm1::kPcCheats)->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> expected(viewer_->PageButtons().begin() + 1,
                                   viewer_->PageButtons().end());
    expected.insert(expected.end(), controls.begin(), controls.end());
    expected.push_back(PageButton(TForm1::kPcCheats));  // and round again
    EXPECT_EQ(TabThrough(static_cast<int>(expected.size())), expected) << "page " << page;
  }
}

TEST_F(KeyboardTest, EnterAndSpacePressTheFlatButtons) {
  Activate(*viewer_, nullptr);
  QTest::keyClick(PageButton(TForm1::kInfo), Qt::Key_Return);
  EXPECT_EQ(viewer_->PageControl1().currentIndex(), TForm1::kInfo);
  QTest::keyClick(PageButton(TForm1::kLinks), Qt::Key_Space);
  EXPECT_EQ(viewer_->PageControl1().currentIndex(), TForm1::kLinks);
  // Key_Enter is the keypad key, so it is sent with KeypadModifier as a real keypad press would
  // be.
  QTest::keyClick(PageButton(TForm1::kWalkthroughs), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(viewer_->PageControl1().currentIndex(), TForm1::kWalkthroughs);

  ContentPage& walk = viewer_->WalkthroughPage();
  QTest::keyClick(walk.CreditsButton(), Qt::Key_Return);
  QTest::keyClick(walk.SendButton(), Qt::Key_Space);
  // Credits and send open modal dialogs, which the fake dialog service records by title rather
  // than showing.
  EXPECT_EQ(fake_.dialogs.modal_titles,
            (std::vector<QString>{QStringLiteral(" Credits "),
                                  QStringLiteral(" Send Cheat to a friend")}));

  viewer_->ShowPage(TForm1::kInfo);
  InfoPage& info = viewer_->InformationPage();
  info.ComboBox1()->setFocus(Qt::TabFocusReason);
  // Down on the combo box moves from no selection to its first item, "Submit a Cheat", which then
  // becomes the mail subject.
  QTest::keyClick(info.ComboBox1(), Qt::Key_Down);
  QTest::keyClick(info.SubmitButton(), Qt::Key_Return);
  ASSERT_EQ(fake_.shell.opened.size(), 1u);
  EXPECT_TRUE(fake_.shell.opened[0].ends_with("?subject=Submit a Cheat")) << fake_.shell.opened[0];

  // Escape leaves the viewer open; Exit closes it.
  QTest::keyClick(viewer_.get(), Qt::Key_Escape);
  EXPECT_TRUE(viewer_->isVisible());
  // The last page button is Exit; it hides the viewer and accepts it, whereas Escape above did
  // neither.
  QTest::keyClick(viewer_->PageButtons().back(), Qt::Key_Return);
  EXPECT_FALSE(viewer_->isVisible());
  EXPECT_EQ(viewer_->result(), QDialog::Accepted);
}

TEST_F(KeyboardTest, TitleGridFollowsTheArrowKeys) {
  Activate(*viewer_, viewer_->PcCheatsPage().Grid());
  Dataset& news = viewer_->Table1();
  // The list opens on its first record, "Age of Empires".
  EXPECT_EQ(news.RecNo(), 1);
  QTest::keyClick(viewer_->PcCheatsPage().Grid(), Qt::Key_Down);
  // Down moves the grid one row and the dataset with it, to record 2, "Quake", whose text the view
  // then shows.
  EXPECT_EQ(news.RecNo(), 2);
  EXPECT_EQ(viewer_->PcCheatsPage().TextView()->toPlainText(), QStringLiteral("iddqd"));
}

TEST_F(KeyboardTest, DialogsAreUsedAndClosedFromTheKeyboard) {
  auto list = MakeIssueTable({{"Quake", "iddqd"}});
  list->Open();
  Tsend send(*list, fake_.mail, fake_.dialogs, fake_.folder.path(),
             "https://www.hintarium.example/");
  Activate(send, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), send.Edit1());
  // Five Tabs run through the send dialog's controls and wrap back to Edit1, so the cycle is
  // closed.
  EXPECT_EQ(TabThrough(5),
            (std::vector<QWidget*>{send.Edit2(), send.SpeedButton2(), send.SpeedButton10(),
                                   send.Edit3(), send.Edit1()}));
  QTest::keyClick(send.SpeedButton10(), Qt::Key_Return);
  EXPECT_FALSE(send.isVisible());
  // SpeedButton10 closes the dialog without sending, so the result is Rejected.
  EXPECT_EQ(send.result(), QDialog::Rejected);

  TForm3 credits;
  TForm2 about(AboutTexts{"Web service", "https://www.hintarium.example/", {}});
  for (QDialog* box : std::initializer_list<QDialog*>{&credits, &about}) {
    Activate(*box, nullptr);
    // Each box opens with its close button focused, so one Space or Return closes it.
    auto* close = qobject_cast<FlatButton*>(QApplication::focusWidget());
    ASSERT_NE(close, nullptr) << box->windowTitle().toStdString();
    QWidget* text = TabThrough(1)[0];
    EXPECT_TRUE(qobject_cast<QTextEdit*>(text) != nullptr);
    // The text box passes Tab on instead of typing it, so Tab can leave the text again.
    EXPECT_EQ(TabThrough(1)[0], close);  // Tab leaves the text again
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
  }
}

}  // namespace
}  // namespace hintarium
