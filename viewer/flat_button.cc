/*
 * Builds a flat tool button with a caption, a tooltip and a style sheet for its hover, focus and
 * pressed looks, and makes Return and Enter click it.
 */
#include "viewer/flat_button.h"

#include <QKeyEvent>

namespace hintarium {

FlatButton::FlatButton(const QString& caption, const QString& hint, QWidget* parent)
    : QToolButton(parent) {
  setText(caption);
  setToolTip(hint);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setCursor(Qt::PointingHandCursor);
  // With TabFocus only, the keyboard can reach the button, but a mouse click does not take the
  // focus from the widget that held it.
  setFocusPolicy(Qt::TabFocus);
  setStyleSheet(
      QStringLiteral("QToolButton { border: 1px solid transparent; padding: 1px 2px; color: "
                     "#0b2060; font-weight: bold; }"
                     "QToolButton:hover { border-color: #ffffff #7a7a7a #7a7a7a #ffffff; "
                     "background: #e8e4dc; color: #c05000; }"
                     "QToolButton:focus { border: 1px dotted #0b2060; background: #e8e4dc; }"
                     "QToolButton:pressed { border: 1px solid; border-color: #7a7a7a #ffffff "
                     "#ffffff #7a7a7a; background: #d0ccc4; }"));
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
  // Key_Enter is the keypad key. Auto-repeats are skipped so that holding the key clicks once;
  // every other key, Space among them, goes to QToolButton.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    event->accept();
    return;
  }
  QToolButton::keyPressEvent(event);
}

}  // namespace hintarium
