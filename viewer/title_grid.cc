/*
 * Sets up a read-only table view with single-row selection over a DatasetTableModel and keeps its
 * current cell and the dataset's current row in step in both directions. A move by the user
 * reaches the dataset through currentChanged and MoveToRow. A move of the dataset comes back
 * through currentRowChanged or a model reset into FollowDataset, which sets following_ so the
 * currentChanged it causes does not move the dataset again. Key presses are framed by keyDown and
 * keyUp signals, and focus is drawn as a dotted frame on the viewport.
 */
#include "viewer/title_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

namespace hintarium {

TitleGrid::TitleGrid(DatasetTableModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  viewport()->setCursor(Qt::PointingHandCursor);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Each row is fixed at one text line plus 4 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(12);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  // Inactive selection keeps the active colours: the selection is always shown.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
  connect(this, &QTableView::clicked, this, [this] { emit cellClicked(); });
  connect(&model_, &DatasetTableModel::currentRowChanged, this, &TitleGrid::FollowDataset);
  connect(&model_, &QAbstractItemModel::modelReset, this,
          [this] { FollowDataset(model_.CurrentRow()); });
  // Puts the current cell on the dataset's row at once, before any signal arrives.
  FollowDataset(model_.CurrentRow());
}

const std::string& TitleGrid::SelectedField() const {
  // Column 0 is used when there is no valid current index.
  int column = currentIndex().isValid() ? currentIndex().column() : 0;
  return model_.ColumnField(column);
}

void TitleGrid::keyPressEvent(QKeyEvent* event) {
  emit keyDown();
  QTableView::keyPressEvent(event);
}

void TitleGrid::keyReleaseEvent(QKeyEvent* event) {
  QTableView::keyReleaseEvent(event);
  emit keyUp();
}

void TitleGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Skipped while FollowDataset sets the index; otherwise the row the model just reported would be
  // sent back to it.
  if (!following_ && current.isValid()) model_.MoveToRow(current.row());
}

void TitleGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The frame is drawn only while the grid has focus; the focus handlers repaint the viewport so
  // the frame appears and goes away.
  if (!hasFocus()) return;
  QPainter painter(viewport());
  painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine));
  painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}

void TitleGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  viewport()->update();
}

void TitleGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void TitleGrid::FollowDataset(int row) {
  // For a negative row nothing happens, and the current index stays as it is.
  if (row < 0) return;
  following_ = true;
  // The current column is kept, so a move of the dataset changes only the row.
  int column = currentIndex().isValid() ? currentIndex().column() : 0;
  QModelIndex index = model_.index(row, column);
  setCurrentIndex(index);
  scrollTo(index);
  following_ = false;
}

}  // namespace hintarium
