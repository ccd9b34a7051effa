// Draws the program's icon (a game pad under a hint star on a blue tile) as hintarium.svg and
// as hintarium-SIZE.png in the desktop's standard sizes, from one list of shapes; run once,
// by hand, in this folder:
//   g++ -std=c++20 -fPIC draw_icons.cc -o draw $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./draw
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The side of the square drawing space that all shape numbers use; the PNGs scale from it, and the
// SVG's viewBox matches it.
constexpr double kCanvas = 256;

// One filled shape, where the kind tells how `numbers` is read; shapes are drawn in list order, so
// later ones cover earlier ones.
struct Shape {
  enum Kind { kRect, kCircle, kPolygon } kind;
  std::vector<double> numbers;  // rect: x y w h radius; circle: cx cy r; polygon: x y pairs
  std::string fill;             // "#rrggbb", or "tile" for the background gradient
  // A value below 1 makes the fill translucent, as for the pad's shadow.
  double opacity = 1;
};

// Ten points that alternate between the outer and inner radius, starting at the top (angle -pi/2)
// and stepping 36 degrees, so the tips are the even points. Each coordinate is rounded to one
// decimal; the top tip of Star(128, 66, 46, 19) is (128, 20).
std::vector<double> Star(double cx, double cy, double outer, double inner) {
  std::vector<double> points;
  for (int i = 0; i < 10; ++i) {
    double angle = -M_PI / 2 + i * M_PI / 5;
    double r = i % 2 == 0 ? outer : inner;
    points.push_back(std::round((cx + r * std::cos(angle)) * 10) / 10);
    points.push_back(std::round((cy + r * std::sin(angle)) * 10) / 10);
  }
  return points;
}

// The game pad: body, two grips, a cross and four buttons; `dx`/`dy` shift it (the shadow).
void AddPad(std::vector<Shape>& shapes, double dx, double dy, const std::string& fill,
            double opacity) {
  // The corner radius of 35 is half the height of 70, so the body's ends are fully round.
  shapes.push_back({Shape::kRect, {40 + dx, 118 + dy, 176, 70, 35}, fill, opacity});
  shapes.push_back({Shape::kCircle, {76 + dx, 182 + dy, 30}, fill, opacity});
  shapes.push_back({Shape::kCircle, {180 + dx, 182 + dy, 30}, fill, opacity});
}

std::vector<Shape> Icon() {
  std::vector<Shape> shapes;
  // The tile comes first so that every later shape lies on it.
  shapes.push_back({Shape::kRect, {12, 12, 232, 232, 44}, "tile"});
  // The shadow is the pad moved 8 down in a dark translucent colour, added before the pad so the
  // pad covers all but its lower edge.
  AddPad(shapes, 0, 8, "#0b1a33", 0.45);
  AddPad(shapes, 0, 0, "#f2f5fa", 1);
  // The cross is two overlapping rounded bars, both centred at (90, 151).
  shapes.push_back({Shape::kRect, {64, 143, 52, 16, 4}, "#1f4e8c"});
  shapes.push_back({Shape::kRect, {82, 125, 16, 52, 4}, "#1f4e8c"});
  // The four buttons form a diamond around (176, 151), each 17 units from its centre.
  shapes.push_back({Shape::kCircle, {176, 134, 10}, "#2e9b4e"});
  shapes.push_back({Shape::kCircle, {176, 168, 10}, "#d6452f"});
  shapes.push_back({Shape::kCircle, {159, 151, 10}, "#2f6fd6"});
  shapes.push_back({Shape::kCircle, {193, 151, 10}, "#e0a800"});
  shapes.push_back({Shape::kPolygon, Star(128, 66, 46, 19), "#ffc928"});
  return shapes;
}

const char* kTileTop = "#3a78c9";
const char* kTileBottom = "#173a6e";

std::string Svg(const std::vector<Shape>& shapes) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 "
         "256\">\n"
      << "  <defs>\n    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
      << "      <stop offset=\"0\" stop-color=\"" << kTileTop << "\"/>\n"
      << "      <stop offset=\"1\" stop-color=\"" << kTileBottom << "\"/>\n"
      << "    </linearGradient>\n  </defs>\n";
  for (const Shape& s : shapes) {
    // "tile" refers to the gradient defined in <defs>, while other fills are written as given.
    std::string fill = s.fill == "tile" ? "url(#tile)" : s.fill;
    std::string paint = "fill=\"" + fill + "\"";
    // Opacity is written only below 1 and cut to four characters, so 0.45 turns into "0.450000"
    // and then "0.45".
    if (s.opacity < 1) paint += " fill-opacity=\"" + std::to_string(s.opacity).substr(0, 4) + "\"";
    const auto& n = s.numbers;
    switch (s.kind) {
      case Shape::kRect:
        out << "  <rect x=\"" << n[0] << "\" y=\"" << n[1] << "\" width=\"" << n[2]
            << "\" height=\"" << n[3] << "\" rx=\"" << n[4] << "\" " << paint << "/>\n";
        break;
      case Shape::kCircle:
        out << "  <circle cx=\"" << n[0] << "\" cy=\"" << n[1] << "\" r=\"" << n[2] << "\" "
            << paint << "/>\n";
        break;
      case Shape::kPolygon:
        out << "  <polygon points=\"";
        // Points are written as x,y pairs separated by spaces.
        for (size_t i = 0; i < n.size(); i += 2) out << (i ? " " : "") << n[i] << "," << n[i + 1];
        out << "\" " << paint << "/>\n";
        break;
    }
  }
  out << "</svg>\n";
  return out.str();
}

QImage Png(const std::vector<Shape>& shapes, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // The image starts transparent so the corners outside the rounded tile stay clear.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling maps the 256-unit space onto the image; at 16 pixels each unit is 1/16 of a pixel.
  p.scale(size / kCanvas, size / kCanvas);
  // There is no outline, so shapes are only filled, as in the SVG.
  p.setPen(Qt::NoPen);
  for (const Shape& s : shapes) {
    const auto& n = s.numbers;
    if (s.fill == "tile") {
      // The gradient runs top to bottom over the shape's own height, from y 12 to 244 for the
      // tile, as the SVG's gradient does over its bounding box.
      QLinearGradient gradient(0, n[1], 0, n[1] + n[3]);
      gradient.setColorAt(0, QColor(kTileTop));
      gradient.setColorAt(1, QColor(kTileBottom));
      p.setBrush(gradient);
    } else {
      QColor color(QString::fromStdString(s.fill));
      // Alpha carries the opacity, so the shadow blends over the tile.
      color.setAlphaF(s.opacity);
      p.setBrush(color);
    }
    switch (s.kind) {
      case Shape::kRect:
        p.drawRoundedRect(QRectF(n[0], n[1], n[2], n[3]), n[4], n[4]);
        break;
      case Shape::kCircle:
        p.drawEllipse(QPointF(n[0], n[1]), n[2], n[2]);
        break;
      case Shape::kPolygon: {
        QPolygonF polygon;
        for (size_t i = 0; i < n.size(); i += 2) polygon << QPointF(n[i], n[i + 1]);
        p.drawPolygon(polygon);
        break;
      }
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object is created before any painting, so Qt's GUI classes are set up first.
  QGuiApplication app(argc, argv);
  std::vector<Shape> shapes = Icon();
  // The SVG is written from the same shape list as the PNGs, so both stay alike.
  std::ofstream("hintarium.svg") << Svg(shapes);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Each size is drawn afresh from the shapes rather than scaled down from a larger image.
    Png(shapes, size).save(QString("hintarium-%1.png").arg(size));
  }
  return 0;
}
