#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace hintarium {

// Lines of a stored text as an editor holds them: broken at CR LF, LF or CR; a break at the
// very end adds no line, and an empty text has none.
std::vector<std::string> TextLines(const std::string& stored);

// The six lines put under a saved or printed text (Windows-1252).
std::vector<std::string> ExportFooter(const std::string& home_page);

// A saved text: the text's lines, then the footer, each line ended by CR LF.
std::string ExportFileBytes(const std::string& stored_text, const std::string& home_page);

// Writes the bytes, replacing an existing file. On failure throws an Exception and leaves an
// existing file as it was.
void WriteTextFile(const QString& path, const std::string& bytes);

// Appends ".txt" to a file name without any dot.
QString WithDefaultExtension(const QString& path);

// A title made into a plain file name: path separators, characters no file name may hold and
// control characters become "_", and the name is cut to what a file system takes.
QString PlainFileName(const std::string& title_cp1252);

// The hidden buffer's font: the window's default font, 11 pixels high.
QFont BufferFont();

// Paints lines page after page, each page `page` in size at the painter's origin, and calls
// `new_page` between two pages. Only the lines are painted: no page numbers, no margins of
// its own.
void PaintPages(QPainter& painter, const QSizeF& page, const QStringList& lines, const QFont& font,
                const std::function<void()>& new_page);

// Prints lines page after page over the printable area, with an empty document title.
void PrintLines(QPrinter& printer, const QStringList& lines, const QFont& font);

}  // namespace hintarium
