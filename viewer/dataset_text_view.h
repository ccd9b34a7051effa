#pragma once

#include <QPlainTextEdit>
#include <string>

#include "viewer/data_source.h"

namespace hintarium {

// Read-only view of one text field of the current record, in "Courier New" with a vertical
// scroll bar and the context menu "copy" / "Select all".
class DatasetTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  DatasetTextView(DataSource& source, std::string field, QWidget* parent = nullptr);

  // The field of the current record as stored (Windows-1252); empty when there is none.
  std::string StoredText() const;
  // The context-menu entries.
  void CopySelection();
  void SelectWholeText();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Refresh();

  DataSource& source_;
  std::string field_;
};

// Text as stored, with its line breaks (CR LF, LF or CR) made into the view's.
QString StoredTextToDisplay(const std::string& stored);

}  // namespace hintarium
