#pragma once

#include <QLabel>
#include <QPixmap>

namespace hintarium {

// The pictures of the windows, drawn rather than decoded so that they stay sharp at every
// scale: the viewer's header band, the issue logo and the check mark of the installed list.
enum class WindowPicture {
  kHeader,  // 797 x 65
  kLogo,    // 361 x 112
  kCheck,   // 16 x 16, transparent around the mark
};

// The picture's size in device-independent pixels.
QSize PictureSize(WindowPicture picture);

// The picture drawn for a screen with `device_pixel_ratio` device pixels per logical pixel.
QPixmap DrawWindowPicture(WindowPicture picture, qreal device_pixel_ratio);

// A label showing one picture, drawn anew when the screen's pixel ratio changes.
class PictureLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PictureLabel(WindowPicture picture, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowPicture picture_;
};

}  // namespace hintarium
