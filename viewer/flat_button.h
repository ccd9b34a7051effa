#pragma once

#include <QToolButton>

namespace hintarium {

// The flat button of the windows: a caption, a hint, a raised frame only under the mouse.
// Tab reaches it (a dotted frame shows the focus) and Enter or Space presses it; a mouse click
// leaves the focus where it was.
class FlatButton : public QToolButton {
  Q_OBJECT

 public:
  FlatButton(const QString& caption, const QString& hint, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace hintarium
