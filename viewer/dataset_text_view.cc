/*
 * Shows one text field of the dataset's current record as read-only, selectable plain text, and
 * updates it whenever the shared DataSource reports a record change or a data change. The stored
 * bytes are decoded from Windows-1252, and their line breaks are made uniform before display. A
 * small context menu offers copy and select-all.
 */
#include "viewer/dataset_text_view.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "data/text_codec.h"

namespace hintarium {

// Replaces CR LF before lone CR; in the other order, "a\r\nb" would become "a\n\nb" with an extra
// blank line. For example, "a\r\nb\rc" becomes "a\nb\nc".
QString StoredTextToDisplay(const std::string& stored) {
  QString text = QString::fromStdString(Cp1252ToUtf8(stored));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

DatasetTextView::DatasetTextView(DataSource& source, std::string field, QWidget* parent)
    : QPlainTextEdit(parent), source_(source), field_(std::move(field)) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(13);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  // Both signals rerun Refresh, so moving to another record and editing the current one both
  // redraw the text.
  connect(&source_, &DataSource::recordChanged, this, &DatasetTextView::Refresh);
  connect(&source_, &DataSource::dataChanged, this, &DatasetTextView::Refresh);
  // Fills the view at once, because the source may already sit on a record before any signal
  // arrives.
  Refresh();
}

std::string DatasetTextView::StoredText() const {
  Dataset& dataset = source_.dataset();
  // RecNo 0 means there is no current record, so a closed or empty dataset shows nothing, as does
  // a missing field.
  if (!dataset.Active() || dataset.RecNo() == 0) return {};
  Field* field = dataset.FindField(field_);
  return field ? field->AsString() : std::string();
}

void DatasetTextView::Refresh() { setPlainText(StoredTextToDisplay(StoredText())); }

void DatasetTextView::CopySelection() {
  // Copies only when something is selected, so choosing "copy" with no selection leaves the
  // clipboard as it was.
  if (textCursor().hasSelection()) copy();
}

void DatasetTextView::SelectWholeText() { selectAll(); }

void DatasetTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("copy"), this, &DatasetTextView::CopySelection);
  menu.addAction(QStringLiteral("Select all"), this, &DatasetTextView::SelectWholeText);
  // Runs the menu modally at the click position; the chosen entry calls its method before exec
  // returns.
  menu.exec(event->globalPos());
}

}  // namespace hintarium
