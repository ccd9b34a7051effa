#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <vector>

namespace hintarium {

// Width of the hidden editor that lays out the attachment text, in pixels.
inline constexpr int kAttachmentEditorWidth = 353;

// File name of the attachment: the title as a plain file name, the part from its last dot on
// replaced by ".txt" (".txt" appended when it has no dot). Never holds a path separator.
QString AttachmentFileName(const std::string& title_cp1252);

// The six lines put under a sent text (Windows-1252).
std::vector<std::string> AttachmentFooter(const std::string& home_page);

// Display lines of a text in an editor of the given width and font: paragraphs are broken
// at word boundaries where they do not fit, and no line holds more than 4096 bytes.
std::vector<std::string> LayoutLines(const std::string& text_cp1252, const QFont& font, int width);

// Removes the files in the attachment folder written more than a day ago: a mail client reads
// an attachment when the user sends the mail, which may be long after the hand-off, so each
// one is kept that long.
void RemoveOldAttachments(const QString& folder);

// The attachment's bytes: the text as laid out, then the footer, each line ended by CR LF.
std::string AttachmentBytes(const std::string& text_cp1252, const std::string& home_page,
                            const QFont& font);

}  // namespace hintarium
