#include "viewer/flat_button.h"

namespace hintarium {

FlatButton::FlatButton(const QString& caption, const QString& hint, QWidget* parent) : QToolButton(parent) {
  setText(caption);
  setToolTip(hint);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral(
      "QToolButton { border: 1px solid transparent; padding: 1px 2px; color: #0b2060; font-weight: bold; }"
      "QToolButton:hover { border-color: #ffffff #7a7a7a #7a7a7a #ffffff; background: #e8e4dc; color: #c05000; }"
      "QToolButton:pressed { border-color: #7a7a7a #ffffff #ffffff #7a7a7a; background: #d0ccc4; }"));
}

}  // namespace hintarium
