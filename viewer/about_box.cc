/*
 * Shows the About dialog, a fixed-size window with a framed, read-only text and a Close button
 * that accepts the dialog. AboutLines builds the text from AboutTexts, and the constructor joins
 * those lines, centres every one of them and puts the focus on Close.
 */
#include "viewer/about_box.h"

#include <QGroupBox>
#include <QTextEdit>

#include "viewer/flat_button.h"
#include "viewer/stored_text.h"
#include "viewer/window_look.h"

namespace hintarium {

QStringList TForm2::AboutLines(const AboutTexts& texts) {
  // The first eight lines are the web-service line, a blank, the two product lines and four
  // blanks.
  QStringList lines{FromStored(texts.web_service),
                    QString(),
                    QStringLiteral("PC-Games Hintarium"),
                    QStringLiteral("CheatCodes and Hints"),
                    QString(),
                    QString(),
                    QString(),
                    QString()};
  // The home page and then each network site follow, each wrapped as "-[ x ]-". With two sites the
  // list has 8 + 3 + 2 = 13 lines.
  lines << QStringLiteral("-[ %1 ]-").arg(FromStored(texts.home_page));
  for (const std::string& site : texts.network_sites)
    lines << QStringLiteral("-[ %1 ]-").arg(FromStored(site));
  // The list ends with a blank line and a line of three spaces.
  lines << QString() << QStringLiteral("   ");
  return lines;
}

TForm2::TForm2(const AboutTexts& texts, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Hintarium"));
  MakeFixedDialog(*this, 297, 290);
  auto* frame = new QGroupBox(QStringLiteral("[ About ]"), this);
  frame->setGeometry(8, 6, 281, 240);
  auto* text = new QTextEdit(frame);
  text->setObjectName(QStringLiteral("Memo1"));
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setGeometry(8, 20, 265, 212);
  text->viewport()->setAutoFillBackground(false);
  // Joining with '\n' makes each line its own text block, which the centring below relies on.
  text->setPlainText(AboutLines(texts).join(QLatin1Char('\n')));
  // Selecting the whole document lets a single merge set the alignment of every block, and merging
  // keeps the blocks' other format properties.
  QTextCursor cursor(text->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
  auto* close = new FlatButton(QStringLiteral("Close"), QStringLiteral(" Close"), this);
  close->setGeometry(108, 254, 80, 24);
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  // Tab leaves the text instead of inserting a tab character, so focus can move from the text back
  // to Close.
  text->setTabChangesFocus(true);
  ChainFocus({close, text});
  // Close holds the focus when the dialog opens.
  close->setFocus();
}

}  // namespace hintarium
