#pragma once

#include <QDialog>

namespace hintarium {

// The Credits box: a frame "[ Credits ] " with a centred text and a close button.
class TForm3 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
};

}  // namespace hintarium
