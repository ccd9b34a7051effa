// Draws the pictures of the windows (header, issue logo, check mark); run once, by hand:
//   g++ -std=c++20 -fPIC draw_pictures.cc -o draw $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./draw && convert check.png -transparent-color white check.gif
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainterPath>
#include <QFont>
#include <cmath>

static void Controller(QPainter& p, QPointF c, double s, QColor body, QColor accent) {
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
  double a = 0.22 * s;
  p.drawRect(QRectF(c.x() - 1.05 * s - a / 2, c.y() - 0.45 * s, a, 0.9 * s));
  p.drawRect(QRectF(c.x() - 1.5 * s, c.y() - a / 2, 0.9 * s, a));
  for (int i = 0; i < 4; ++i) {
    double ang = i * M_PI / 2;
    p.drawEllipse(QPointF(c.x() + 1.05 * s + 0.3 * s * std::cos(ang), c.y() + 0.3 * s * std::sin(ang)), 0.12 * s, 0.12 * s);
  }
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Header 797 x 65
  {
    QImage img(797, 65, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 797, 0);
    g.setColorAt(0, QColor(8, 18, 48));
    g.setColorAt(0.55, QColor(18, 40, 92));
    g.setColorAt(1, QColor(6, 10, 28));
    p.fillRect(img.rect(), g);
    // scan lines
    p.setPen(QColor(255, 255, 255, 14));
    for (int y = 0; y < 65; y += 3) p.drawLine(0, y, 797, y);
    // diagonal streaks
    for (int i = 0; i < 9; ++i) {
      QColor c(255, 150, 30, 30 + i * 6);
      p.setPen(QPen(c, 2));
      int x = 250 + i * 22;
      p.drawLine(x, 65, x + 40, 0);
    }
    // glow behind title
    QRadialGradient rg(120, 24, 150);
    rg.setColorAt(0, QColor(255, 160, 40, 70));
    rg.setColorAt(1, QColor(255, 160, 40, 0));
    p.fillRect(QRect(0, 0, 360, 65), rg);
    Controller(p, QPointF(440, 30), 14, QColor(30, 50, 100), QColor(255, 170, 50));
    // orange rule at the bottom
    QLinearGradient lg(0, 0, 797, 0);
    lg.setColorAt(0, QColor(255, 140, 20));
    lg.setColorAt(1, QColor(120, 40, 0));
    p.fillRect(QRect(0, 62, 797, 3), lg);
    p.end();
    img.save("header.jpg", "JPEG", 92);
  }
  // Logo 361 x 112
  {
    QImage img(361, 112, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 112);
    g.setColorAt(0, QColor(22, 46, 104));
    g.setColorAt(1, QColor(4, 8, 26));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(255, 255, 255, 12));
    for (int x = 0; x < 361; x += 8) p.drawLine(x, 0, x, 112);
    for (int y = 0; y < 112; y += 8) p.drawLine(0, y, 361, y);
    QRadialGradient rg(90, 50, 120);
    rg.setColorAt(0, QColor(255, 150, 30, 80));
    rg.setColorAt(1, QColor(255, 150, 30, 0));
    p.fillRect(img.rect(), rg);
    Controller(p, QPointF(312, 44), 15, QColor(20, 36, 80), QColor(255, 170, 50));
    QFont f("DejaVu Sans", 30, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QPainterPath text;
    text.addText(16, 58, f, "HINTARIUM");
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawPath(text.translated(3, 3));
    QLinearGradient tg(0, 22, 0, 60);
    tg.setColorAt(0, QColor(255, 236, 160));
    tg.setColorAt(0.5, QColor(255, 170, 40));
    tg.setColorAt(1, QColor(200, 80, 0));
    p.setBrush(tg);
    p.setPen(QPen(QColor(90, 30, 0), 1.2));
    p.drawPath(text);
    p.setPen(QColor(200, 215, 255));
    p.setFont(QFont("DejaVu Sans", 9, QFont::Bold));
    p.drawText(QPointF(19, 78), "CHEATS  \u00b7  HINTS  \u00b7  WALKTHROUGHS");
    // issue tag
    QRectF tag(228, 82, 120, 22);
    p.setBrush(QColor(255, 150, 30));
    p.setPen(QPen(QColor(120, 40, 0), 1));
    p.drawRoundedRect(tag, 4, 4);
    p.setPen(QColor(20, 20, 40));
    p.setFont(QFont("DejaVu Sans", 9, QFont::Black));
    p.drawText(tag, Qt::AlignCenter, "ISSUE 09.2006");
    p.setPen(QPen(QColor(255, 150, 30), 2));
    p.drawLine(QPointF(19, 93), QPointF(218, 93));
    p.setPen(QPen(QColor(90, 110, 170), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 360, 111));
    p.end();
    img.save("logo.jpg", "JPEG", 92);
  }
  // Check mark 16 x 16
  {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath path;
    path.moveTo(2, 8); path.lineTo(6, 12); path.lineTo(14, 3);
    p.setPen(QPen(QColor(0, 80, 0), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(40, 190, 40), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
    p.end();
    img.save("check.png");
  }
  return 0;
}
