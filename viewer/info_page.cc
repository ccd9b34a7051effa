/*
 * Builds the info page from three fixed-position group boxes: a submission box, a newsletter box
 * and a forum box. The submission box holds a combo box of submission kinds and a Submit button.
 * That button opens a mailto address from Settings through the Shell, with the chosen kind as its
 * subject. The Subscribe and Forum buttons open page addresses taken from Settings. FocusOrder
 * gives the Tab order of the four controls.
 */
#include "viewer/info_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "data/text_codec.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "viewer/flat_button.h"

namespace hintarium {
namespace {

// Creates a wrapping, top-aligned label at a fixed place inside `parent`, which owns and deletes
// it.
QLabel* Text(const QString& text, QWidget* parent, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(place);
  return label;
}

}  // namespace

InfoPage::InfoPage(const Settings& settings, Shell& shell, QWidget* parent)
    : QWidget(parent), settings_(settings), shell_(shell) {
  auto* submission = new QGroupBox(QStringLiteral("[ Submit Cheat or other Information ]"), this);
  submission->setGeometry(6, 4, 785, 150);
  Text(QStringLiteral(
           "You found a cheat, a hint or a solution that is not in Hintarium yet? Choose what you "
           "want to send, press Submit and write it into the mail that opens. Every submission is "
           "read, and the best ones appear in the next issue with your name."),
       submission, QRect(14, 22, 757, 48));
  combo_ = new QComboBox(submission);
  combo_->setObjectName(QStringLiteral("ComboBox1"));
  combo_->addItems({QStringLiteral("Submit a Cheat"), QStringLiteral("Submit a Hint"),
                    QStringLiteral("Submit Tips"), QStringLiteral("Submit a HexCheat"),
                    QStringLiteral("Submit a Solution"), QStringLiteral("New Future for DataBase"),
                    QStringLiteral("Proposol for...")});
  // Starts with nothing chosen, so Submit pressed at once sends an empty subject; one Down key
  // picks index 0, "Submit a Cheat".
  combo_->setCurrentIndex(-1);
  combo_->setGeometry(14, 80, 250, 22);
  submit_ =
      new FlatButton(QStringLiteral("-[ Submit ]-"), QStringLiteral("Submit Infos"), submission);
  submit_->setGeometry(280, 78, 120, 26);
  // Submit goes through SubmitClick so that the combo box is read when the button is clicked, not
  // when the page is built.
  connect(submit_, &QToolButton::clicked, this, &InfoPage::SubmitClick);

  auto* newsletter = new QGroupBox(QStringLiteral("[ Hintarium-Newsletter ]"), this);
  newsletter->setGeometry(6, 160, 390, 160);
  Text(QStringLiteral(
           "Once a month the newsletter tells you what the new issue holds: the newest cheats, "
           "walkthroughs and console codes, before anyone else has them."),
       newsletter, QRect(14, 22, 362, 80));
  subscribe_ = new FlatButton(QStringLiteral("Subscribe"),
                              QStringLiteral("Subscribe to Newsletter"), newsletter);
  subscribe_->setGeometry(135, 116, 120, 26);
  // The address is asked of Settings at each click, not stored when the page is built.
  connect(subscribe_, &QToolButton::clicked, this,
          [this] { shell_.Open(settings_.NewsletterPageUrl()); });

  auto* forum = new QGroupBox(QStringLiteral("[ Hintarium-Forum ]"), this);
  forum->setGeometry(402, 160, 389, 160);
  Text(QStringLiteral(
           "Stuck in a game? Ask the players in the forum, help others with what you know and "
           "talk about the games of the month."),
       forum, QRect(14, 22, 361, 80));
  forum_ = new FlatButton(QStringLiteral("Forum"), QStringLiteral("CheatsForum"), forum);
  forum_->setGeometry(134, 116, 120, 26);
  connect(forum_, &QToolButton::clicked, this, [this] { shell_.Open(settings_.ForumPageUrl()); });
}

// This must match the order in which the widgets take Tab focus, which the keyboard tests check.
QList<QWidget*> InfoPage::FocusOrder() const { return {combo_, submit_, subscribe_, forum_}; }

void InfoPage::SubmitClick() {
  // The combo box text is converted from UTF-8 to Windows-1252 before it is put into the mailto
  // subject; with no item chosen, the subject is left empty.
  std::string item =
      combo_->currentIndex() >= 0 ? Utf8ToCp1252(combo_->currentText().toStdString()) : "";
  shell_.Open("mailto:" + settings_.SubmissionAddress() + "?subject=" + item);
}

}  // namespace hintarium
