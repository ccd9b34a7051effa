/*
 * Builds the text-file attachment of a cheat text. The file name comes from the title, and the
 * bytes are the text broken into lines as an editor of kAttachmentEditorWidth pixels would show
 * it, followed by a footer, each line ended by CR LF. RemoveOldAttachments prunes the attachment
 * folder by file age.
 */
#include "viewer/attachment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextLayout>

#include "data/text_codec.h"
#include "viewer/cheat_export.h"

namespace hintarium {
namespace {

// Upper limit for the bytes of one output line, measured in Windows-1252 bytes.
constexpr size_t kMaxLineBytes = 4096;
// The editor's frame takes two pixels on either side of its text.
constexpr int kEditorFrame = 4;

// A 9000-byte line is cut into pieces of 4096, 4096 and 808 bytes.
void AddCutToMaximum(std::vector<std::string>& lines, const std::string& line) {
  // An empty line still yields one empty entry, so blank lines survive.
  if (line.empty()) lines.emplace_back();
  for (size_t start = 0; start < line.size(); start += kMaxLineBytes)
    lines.push_back(line.substr(start, kMaxLineBytes));
}

}  // namespace

QString AttachmentFileName(const std::string& title_cp1252) {
  QString name = PlainFileName(title_cp1252);
  // For "a.b.c" the name becomes "a.b.txt", and a name without a dot gets ".txt" appended. A
  // leading dot, as in ".x", leaves only ".txt".
  qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  return name + QStringLiteral(".txt");
}

std::vector<std::string> AttachmentFooter(const std::string& home_page) {
  // The rule is 34 underscores, and it opens and closes the footer block.
  const std::string rule(34, '_');
  return {" ", rule, " ", "Taken from Hintarium-DataBase 2005", home_page, rule};
}

std::vector<std::string> LayoutLines(const std::string& text_cp1252, const QFont& font, int width) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : TextLines(text_cp1252)) {
    // QTextLayout needs Unicode, so each paragraph goes from Windows-1252 to UTF-8 and then to
    // QString.
    QString text = QString::fromStdString(Cp1252ToUtf8(paragraph));
    // An empty paragraph would create no layout line, so it is kept here as one blank line.
    if (text.isEmpty()) {
      lines.emplace_back();
      continue;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks fall at word boundaries, and inside a word only when that word alone is wider than
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The frame takes 4 pixels, so an editor width of 353 leaves 349 pixels for the text.
      line.setLineWidth(width - kEditorFrame);
      QString part = text.mid(line.textStart(), line.textLength());
      // The line is converted back before cutting, so the 4096 limit counts Windows-1252 bytes.
      AddCutToMaximum(lines, Utf8ToCp1252(part.toStdString()));
    }
    layout.endLayout();
  }
  return lines;
}

void RemoveOldAttachments(const QString& folder) {
  const QDateTime day_ago = QDateTime::currentDateTime().addDays(-1);
  // Hidden and system files are pruned too, but subfolders are not listed. Removal failures are
  // ignored.
  for (const QFileInfo& file :
       QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (file.lastModified() < day_ago) QFile::remove(file.filePath());
  }
}

std::string AttachmentBytes(const std::string& text_cp1252, const std::string& home_page,
                            const QFont& font) {
  std::string bytes;
  // The fixed editor width makes the file's line breaks the same whatever window the text came
  // from.
  for (const std::string& line : LayoutLines(text_cp1252, font, kAttachmentEditorWidth))
    bytes += line + "\r\n";
  for (const std::string& line : AttachmentFooter(home_page)) bytes += line + "\r\n";
  return bytes;
}

}  // namespace hintarium
