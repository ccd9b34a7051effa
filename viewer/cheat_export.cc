/*
 * Turns a stored record text, kept as Windows-1252 bytes, into what the viewer saves and prints.
 * TextLines splits the text into lines. ExportFileBytes joins those lines and the six-line footer
 * with CR LF for a file, while ExportLines converts each line to UTF-8 for the hidden buffer and
 * the printer. WriteTextFile puts the bytes on disk through QSaveFile, and PaintPages and
 * PrintLines lay the lines out page by page.
 */
#include "viewer/cheat_export.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

#include "data/exception.h"
#include "data/text_codec.h"

namespace hintarium {

std::vector<std::string> TextLines(const std::string& stored) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // A CR directly followed by LF counts as one break, so "one\r\n\r\ntwo" gives "one", "",
      // "two"; a lone CR or a lone LF each end a line.
      if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> ExportFooter(const std::string& home_page) {
  const std::string rule(27, '_');
  return {" ", rule, " ", "Taken from Hintarium", home_page, rule};
}

std::string ExportFileBytes(const std::string& stored_text, const std::string& home_page) {
  std::string bytes;
  // Every line gets CR LF whatever break it had, so "a\nb" is saved as "a\r\nb\r\n", followed by
  // the footer.
  for (const std::string& line : TextLines(stored_text)) bytes += line + "\r\n";
  for (const std::string& line : ExportFooter(home_page)) bytes += line + "\r\n";
  return bytes;
}

QStringList ExportLines(const std::string& stored_text, const std::string& home_page) {
  QStringList lines;
  for (const std::string& line : TextLines(stored_text))
    lines << QString::fromStdString(Cp1252ToUtf8(line));
  for (const std::string& line : ExportFooter(home_page))
    lines << QString::fromStdString(Cp1252ToUtf8(line));
  return lines;
}

void WriteTextFile(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw Exception("Cannot create file \"" + path.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
  // A short write and a failed commit both throw; QSaveFile writes to a temporary file and
  // replaces the target only on commit.
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    throw Exception("Cannot write file \"" + path.toStdString() + "\". " +
                    file.errorString().toStdString());
  }
}

QString WithDefaultExtension(const QString& path) {
  qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // The dot is searched for only after the last '/'. Without a slash, lastIndexOf gives -1, so the
  // search starts at 0. "/home/dir.d/Quake" therefore still gets ".txt".
  if (path.indexOf(QLatin1Char('.'), slash + 1) >= 0) return path;
  return path + QStringLiteral(".txt");
}

QString PlainFileName(const std::string& title_cp1252) {
  static const std::string kForbidden = "\\/:*?\"<>|";
  std::string name = title_cp1252;
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes are replaced before conversion, so Windows-1252 letters at 0x80 and above are left as
    // they are.
    if (u < 0x20 || u == 0x7f || kForbidden.find(c) != std::string::npos) c = '_';
  }
  QString plain = QString::fromStdString(Cp1252ToUtf8(name));
  // File systems take 255 bytes of a name; leave room for an extension of a few characters.
  while (plain.toUtf8().size() > 240) plain.chop(1);
  return plain;
}

QFont BufferFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

void PaintPages(QPainter& painter, const QSizeF& page, const QStringList& lines, const QFont& font,
                const std::function<void()>& new_page) {
  QTextDocument document;
  // Laid out with the device's own font metrics, broken into pages of the given height.
  document.documentLayout()->setPaintDevice(painter.device());
  document.setDocumentMargin(0);
  document.setDefaultFont(font);
  document.setPlainText(lines.join(QLatin1Char('\n')));
  document.setPageSize(page);
  for (int i = 0; i < document.pageCount(); ++i) {
    if (i > 0) new_page();
    // Page i is the slice of the laid-out text that starts i page heights down. Translating by
    // minus its top paints that slice at the origin, and save/restore keeps the shifts from adding
    // up.
    const QRectF shown(QPointF(0, i * page.height()), page);
    painter.save();
    painter.translate(0, -shown.top());
    document.drawContents(&painter, shown);
    painter.restore();
  }
}

void PrintLines(QPrinter& printer, const QStringList& lines, const QFont& font) {
  printer.setDocName(QString());
  // The font's pixels are screen pixels (96 per inch); the printer has its own resolution.
  QFont printed = font;
  // Example: 11 pixels become 11 * 72 / 96 = 8.25 points, which the printer scales to its own
  // resolution; a font already sized in points is kept as it is.
  if (font.pixelSize() > 0) printed.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception("The printer could not be started.");
  const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
  PaintPages(painter, page, lines, printed, [&] { printer.newPage(); });
}

}  // namespace hintarium
