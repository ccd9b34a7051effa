#pragma once

#include <QToolButton>

namespace hintarium {

// The flat button of the windows: a caption, a hint, a raised frame only under the mouse.
class FlatButton : public QToolButton {
  Q_OBJECT

 public:
  FlatButton(const QString& caption, const QString& hint, QWidget* parent = nullptr);
};

}  // namespace hintarium
