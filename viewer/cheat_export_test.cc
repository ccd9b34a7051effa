/*
 * Checks the export helpers: how stored text breaks into lines, when the default extension is
 * added, how titles become file names, and that painted pages hold only the text.
 */
#include "viewer/cheat_export.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace hintarium {
namespace {

TEST(CheatExportTest, TextBreaksIntoLinesAsAnEditorHoldsThem) {
  using Lines = std::vector<std::string>;
  // LF followed by CR counts as two breaks, so "one\n\r" leaves an empty second line, while "\r\n"
  // alone gives one empty line.
  const std::vector<std::pair<std::string, Lines>> cases{
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\ntwo\rthree", {"one", "two", "three"}},
      {"one\r\n\r\ntwo", {"one", "", "two"}},
      {"\r\n", {""}},
      {"one\n\r", {"one", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TextLines(text), lines) << text;
}

TEST(CheatExportTest, ExtensionOnlyForNamesWithoutADot) {
  EXPECT_EQ(WithDefaultExtension("/home/u/Quake"), "/home/u/Quake.txt");
  EXPECT_EQ(WithDefaultExtension("/home/u/Quake.log"), "/home/u/Quake.log");
  // A dot anywhere in the last part of the path counts as an extension, even the one inside
  // "v1.5".
  EXPECT_EQ(WithDefaultExtension("/home/u/v1.5 Patch"), "/home/u/v1.5 Patch");
  EXPECT_EQ(WithDefaultExtension("/home/dir.d/Quake"), "/home/dir.d/Quake.txt");
}

TEST(CheatExportTest, ProposedNamesHoldNoPath) {
  // Backslash, slash, colon and question mark each become "_"; the space stays.
  EXPECT_EQ(PlainFileName("C:\\Games/Quake: Arena?"), "C__Games_Quake_ Arena_");
  EXPECT_EQ(PlainFileName("Caf\xe9"), QStringLiteral("Caf\u00e9"));
}

}  // namespace
}  // namespace hintarium

namespace hintarium {
namespace {

// The rows of a painted page that hold any ink.
std::vector<int> InkedRows(const QImage& image) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Any non-white pixel counts as ink; the scan of a row stops at the first one.
      if (image.pixelColor(x, y) != Qt::white) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

TEST(CheatExportTest, PagesHoldTheLinesAndNothingElse) {
  QImage page(400, 300, QImage::Format_RGB32);
  int pages = 1;
  auto paint = [&](const QStringList& lines) {
    page.fill(Qt::white);
    pages = 1;
    QPainter painter(&page);
    PaintPages(painter, QSizeF(page.size()), lines, BufferFont(), [&] {
      ++pages;
      // Clearing the image at each new page leaves only the last page on it, while pages counts
      // all of them.
      page.fill(Qt::white);  // the last page stays
    });
  };

  paint({QStringLiteral("iddqd")});
  EXPECT_EQ(pages, 1);
  std::vector<int> ink = InkedRows(page);
  ASSERT_FALSE(ink.empty());
  // One line of text at the top, and no page number or other mark further down.
  EXPECT_LT(ink.back(), QFontMetrics(BufferFont(), &page).height() + 2);

  QStringList many;
  for (int i = 0; i < 100; ++i) many << QStringLiteral("Line %1").arg(i);
  paint(many);
  // Example: with a line spacing of 15 pixels, per_page is 20, and 100 lines must take between 5
  // and 100 / 19 + 1 = 6 pages; the upper bound leaves room for lines that do not fit whole on a
  // page.
  const int per_page = 300 / QFontMetrics(BufferFont(), &page).lineSpacing();
  EXPECT_GE(pages, 100 / per_page);
  EXPECT_LE(pages, 100 / (per_page - 1) + 1);
}

}  // namespace
}  // namespace hintarium
