/*
 * Builds the fixed-size Credits dialog: a framed, centred, read-only text and a close button that
 * accepts the dialog and starts with focus.
 */
#include "viewer/credits_box.h"

#include <QGroupBox>
#include <QTextEdit>

#include "viewer/flat_button.h"
#include "viewer/window_look.h"

namespace hintarium {

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral(" Credits "));
  MakeFixedDialog(*this, 265, 200);
  auto* frame = new QGroupBox(QStringLiteral("[ Credits ] "), this);
  frame->setGeometry(8, 6, 249, 152);
  auto* text = new QTextEdit(frame);
  text->setObjectName(QStringLiteral("RichEdit1"));
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  text->setGeometry(8, 20, 233, 124);
  text->viewport()->setAutoFillBackground(false);
  text->setPlainText(QStringLiteral("\nand much more..."));
  // Selecting the whole document and merging in a centred format centres every paragraph of the
  // text.
  QTextCursor cursor(text->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
  auto* close = new FlatButton(QStringLiteral("-[ close ]-"), QString(), this);
  close->setGeometry(88, 166, 90, 24);
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  // Tab then moves the focus on instead of typing into the read-only text.
  text->setTabChangesFocus(true);
  ChainFocus({close, text});
  close->setFocus();
}

}  // namespace hintarium
