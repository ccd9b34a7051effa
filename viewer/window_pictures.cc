/*
 * Paints the header band, the logo and a check mark with QPainter instead of loading image files.
 * DrawWindowPicture makes an image of PictureSize scaled by the device pixel ratio and calls the
 * matching drawer, which paints in logical coordinates. PictureLabel shows the result and redraws
 * it whenever the widget's pixel ratio no longer matches the pixmap's.
 */
#include "viewer/window_pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace hintarium {
namespace {

// A fixed family and pixel size keep the text the same size inside pictures whose size is fixed.
QFont PictureFont(int pixel_size, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixel_size);
  font.setWeight(weight);
  return font;
}

// A game pad centred on `c`, `s` pixels to the unit.
void GamePad(QPainter& p, QPointF c, double s, QColor body, QColor accent) {
  // The body is a rounded bar plus two grip circles; winding fill and simplified() merge them into
  // one outline, so the pen strokes only the outer edge.
  QPainterPath path;
  path.addRoundedRect(QRectF(c.x() - 1.6 * s, c.y() - 0.7 * s, 3.2 * s, 1.4 * s), 0.7 * s, 0.7 * s);
  path.addEllipse(QPointF(c.x() - 1.3 * s, c.y() + 0.55 * s), 0.55 * s, 0.55 * s);
  path.addEllipse(QPointF(c.x() + 1.3 * s, c.y() + 0.55 * s), 0.55 * s, 0.55 * s);
  path.setFillRule(Qt::WindingFill);
  p.setPen(QPen(accent, 1.2));
  p.setBrush(body);
  p.drawPath(path.simplified());
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  // a is the arm width of the cross on the left grip: both bars are centred on x − 1.05s.
  double a = 0.22 * s;
  p.drawRect(QRectF(c.x() - 1.05 * s - a / 2, c.y() - 0.45 * s, a, 0.9 * s));
  p.drawRect(QRectF(c.x() - 1.5 * s, c.y() - a / 2, 0.9 * s, a));
  // Four buttons on a circle of radius 0.3s around x + 1.05s, at 0, 90, 180 and 270 degrees.
  for (int i = 0; i < 4; ++i) {
    double angle = i * std::numbers::pi / 2;
    p.drawEllipse(
        QPointF(c.x() + 1.05 * s + 0.3 * s * std::cos(angle), c.y() + 0.3 * s * std::sin(angle)),
        0.12 * s, 0.12 * s);
  }
}

void DrawHeader(QPainter& p) {
  // The 797 and 65 here repeat PictureSize(kHeader) and must change with it.
  QLinearGradient band(0, 0, 797, 0);
  band.setColorAt(0, QColor(8, 18, 48));
  band.setColorAt(0.55, QColor(18, 40, 92));
  band.setColorAt(1, QColor(6, 10, 28));
  p.fillRect(QRect(0, 0, 797, 65), band);
  p.setPen(QColor(255, 255, 255, 14));
  // Faint lines every 3 pixels across the band.
  for (int y = 0; y < 65; y += 3) p.drawLine(0, y, 797, y);
  for (int i = 0; i < 9; ++i) {
    p.setPen(QPen(QColor(255, 150, 30, 30 + i * 6), 2));
    // Nine slanted strokes whose bottom ends run from x 250 to 426, each top end 40 pixels further
    // right, opacity rising from 30 to 78.
    int x = 250 + i * 22;
    p.drawLine(x, 65, x + 40, 0);
  }
  QRadialGradient glow(120, 24, 150);
  glow.setColorAt(0, QColor(255, 160, 40, 70));
  glow.setColorAt(1, QColor(255, 160, 40, 0));
  p.fillRect(QRect(0, 0, 360, 65), glow);
  GamePad(p, QPointF(440, 30), 14, QColor(30, 50, 100), QColor(255, 170, 50));
  QLinearGradient rule(0, 0, 797, 0);
  rule.setColorAt(0, QColor(255, 140, 20));
  rule.setColorAt(1, QColor(120, 40, 0));
  // The rule covers the last three rows, 62 to 64.
  p.fillRect(QRect(0, 62, 797, 3), rule);
}

void DrawLogo(QPainter& p) {
  QLinearGradient back(0, 0, 0, 112);
  back.setColorAt(0, QColor(22, 46, 104));
  back.setColorAt(1, QColor(4, 8, 26));
  p.fillRect(QRect(0, 0, 361, 112), back);
  p.setPen(QColor(255, 255, 255, 12));
  for (int x = 0; x < 361; x += 8) p.drawLine(x, 0, x, 112);
  for (int y = 0; y < 112; y += 8) p.drawLine(0, y, 361, y);
  QRadialGradient glow(90, 50, 120);
  glow.setColorAt(0, QColor(255, 150, 30, 80));
  glow.setColorAt(1, QColor(255, 150, 30, 0));
  p.fillRect(QRect(0, 0, 361, 112), glow);
  GamePad(p, QPointF(312, 44), 15, QColor(20, 36, 80), QColor(255, 170, 50));

  QFont title = PictureFont(40, QFont::Black);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  QPainterPath text;
  // The title as a path, so it can be drawn twice: first shifted by (3,3) in translucent black as
  // a shadow, then filled with the gradient and outlined.
  text.addText(16, 58, title, QStringLiteral("HINTARIUM"));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawPath(text.translated(3, 3));
  QLinearGradient gold(0, 22, 0, 60);
  gold.setColorAt(0, QColor(255, 236, 160));
  gold.setColorAt(0.5, QColor(255, 170, 40));
  gold.setColorAt(1, QColor(200, 80, 0));
  p.setBrush(gold);
  p.setPen(QPen(QColor(90, 30, 0), 1.2));
  p.drawPath(text);
  p.setPen(QColor(200, 215, 255));
  p.setFont(PictureFont(12, QFont::Bold));
  p.drawText(QPointF(19, 78), QStringLiteral("CHEATS  \u00b7  HINTS  \u00b7  WALKTHROUGHS"));

  QRectF tag(228, 82, 120, 22);
  p.setBrush(QColor(255, 150, 30));
  p.setPen(QPen(QColor(120, 40, 0), 1));
  p.drawRoundedRect(tag, 4, 4);
  p.setPen(QColor(20, 20, 40));
  p.setFont(PictureFont(12, QFont::Black));
  p.drawText(tag, Qt::AlignCenter, QStringLiteral("ISSUE 09.2006"));
  p.setPen(QPen(QColor(255, 150, 30), 2));
  p.drawLine(QPointF(19, 93), QPointF(218, 93));
  p.setPen(QPen(QColor(90, 110, 170), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel offset places the 1-pixel frame lines at 0.5 and 360.5, on the edge pixels of
  // the 361×112 image.
  p.drawRect(QRectF(0.5, 0.5, 360, 111));
}

void DrawCheck(QPainter& p) {
  QPainterPath mark;
  // Drawn twice on one path: a 4-pixel dark stroke, then a 2-pixel bright one on top, leaving a
  // dark border round a light tick.
  mark.moveTo(2, 8);
  mark.lineTo(6, 12);
  mark.lineTo(14, 3);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 80, 0), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(mark);
  p.setPen(QPen(QColor(40, 190, 40), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(mark);
}

}  // namespace

// Logical sizes; every enum value has a case, so the empty size comes only from a value outside
// the enum.
QSize PictureSize(WindowPicture picture) {
  switch (picture) {
    case WindowPicture::kHeader:
      return {797, 65};
    case WindowPicture::kLogo:
      return {361, 112};
    case WindowPicture::kCheck:
      return {16, 16};
  }
  return {};
}

QPixmap DrawWindowPicture(WindowPicture picture, qreal device_pixel_ratio) {
  QSize size = PictureSize(picture);
  // The backing store is size times ratio, rounded: at ratio 1.5 the header becomes 1196×98
  // pixels, while drawing still uses 797×65 logical units.
  QImage image(
      QSize(qRound(size.width() * device_pixel_ratio), qRound(size.height() * device_pixel_ratio)),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(device_pixel_ratio);
  // A new QImage's pixels are uninitialised, so it is cleared before any drawing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  switch (picture) {
    case WindowPicture::kHeader:
      DrawHeader(painter);
      break;
    case WindowPicture::kLogo:
      DrawLogo(painter);
      break;
    case WindowPicture::kCheck:
      DrawCheck(painter);
      break;
  }
  // Ends painting before the conversion, so the image is complete when copied into the pixmap.
  painter.end();
  return QPixmap::fromImage(image);
}

PictureLabel::PictureLabel(WindowPicture picture, QWidget* parent)
    : QLabel(parent), picture_(picture) {
  // Drawn at the ratio known at construction, which may differ from that of the screen it is
  // finally shown on.
  setPixmap(DrawWindowPicture(picture_, devicePixelRatioF()));
}

void PictureLabel::paintEvent(QPaintEvent* event) {
  // When the widget now sits at a different pixel ratio, redraws once; later paints at the same
  // ratio reuse the pixmap.
  if (!qFuzzyCompare(pixmap().devicePixelRatio(), devicePixelRatioF())) {
    setPixmap(DrawWindowPicture(picture_, devicePixelRatioF()));
  }
  QLabel::paintEvent(event);
}

}  // namespace hintarium
