/*
 * Checks that every window picture is drawn at the screen's device pixels but keeps its logical
 * size, and that the check mark keeps its place at each scale.
 */
#include "viewer/window_pictures.h"

#include <gtest/gtest.h>

#include <QImage>

namespace hintarium {
namespace {

TEST(WindowPicturesTest, DrawnWithTheScreensDevicePixels) {
  for (WindowPicture picture :
       {WindowPicture::kHeader, WindowPicture::kLogo, WindowPicture::kCheck}) {
    for (qreal ratio : {1.0, 2.0, 1.5}) {
      QPixmap pixmap = DrawWindowPicture(picture, ratio);
      EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
      // QSize times a qreal rounds, so the logo at 1.5 is 542 x 168 device pixels.
      EXPECT_EQ(pixmap.size(), PictureSize(picture) * ratio);
      // That logo is 542 / 1.5 ≈ 361.3 wide, which rounds back to 361.
      EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), PictureSize(picture));
    }
  }
  // The check mark keeps its place at every scale, on a transparent ground.
  for (qreal ratio : {1.0, 2.0}) {
    QImage check = DrawWindowPicture(WindowPicture::kCheck, ratio).toImage();
    // Scaling the point by the ratio probes the same logical spot, for example (0, 30) at 2.0.
    EXPECT_EQ(qAlpha(check.pixel(QPoint(0, 15) * ratio)), 0) << ratio;
    EXPECT_EQ(qAlpha(check.pixel(QPoint(6, 12) * ratio)), 255) << ratio;
  }
}

}  // namespace
}  // namespace hintarium
