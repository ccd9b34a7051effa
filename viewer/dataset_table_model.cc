/*
 * Serves a dataset's rows to a grid from blocks of 64 rows that are read on demand and cached, and
 * keeps the vertical header's arrow on the current record. DataSource signals drive it:
 * dataChanged resets the whole model and cache, and recordChanged moves the arrow and emits
 * currentRowChanged. MoveToRow goes the other way and makes a row's record current through
 * SeekRecord.
 */
#include "viewer/dataset_table_model.h"

#include "data/text_codec.h"

namespace hintarium {

DatasetTableModel::DatasetTableModel(DataSource& source, std::vector<Column> columns,
                                     QObject* parent)
    : QAbstractTableModel(parent), source_(source), columns_(std::move(columns)) {
  connect(&source_, &DataSource::dataChanged, this, &DatasetTableModel::Reload);
  connect(&source_, &DataSource::recordChanged, this, &DatasetTableModel::FollowRecord);
  row_count_ = source_.dataset().Active() ? source_.dataset().RecordCount() : 0;
  indicator_row_ = CurrentRow();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count_;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= row_count_) return {};
  const Block& block = BlockOf(index.row());
  // Example: row 130 lies in the block starting at 128, at offset 2; a block cut short by the end
  // of the data yields empty values.
  size_t offset = static_cast<size_t>(index.row() % kBlockRows);
  if (offset >= block.size()) return {};
  return block[offset][static_cast<size_t>(index.column())];
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return columns_.at(static_cast<size_t>(section)).heading;
  // The indicator of the current record.
  return section == indicator_row_ ? QStringLiteral("\u25b8") : QString();
}

int DatasetTableModel::CurrentRow() const {
  Dataset& dataset = source_.dataset();
  if (!dataset.Active() || row_count_ == 0) return -1;
  return dataset.RecNo() - 1;
}

void DatasetTableModel::MoveToRow(int row) {
  if (!source_.Browsing() || row < 0 || row >= row_count_) return;
  if (row == CurrentRow()) return;
  // Rows are 0-based and records 1-based, hence row + 1.
  SeekRecord(source_.dataset(), row + 1);
}

// Reads the block holding a row: from its first record on, with the current record restored
// afterwards. A full cache is dropped whole; the grid asks only for what is on screen.
const DatasetTableModel::Block& DatasetTableModel::BlockOf(int row) const {
  int first = row - row % kBlockRows;
  auto found = blocks_.find(first);
  if (found != blocks_.end()) return found->second;
  // Clearing the whole cache once it holds 64 blocks keeps at most 4096 rows in memory.
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  Block& block = blocks_[first];
  // When the dataset is not browsing, an empty block is cached and stays empty until the next
  // Reload.
  if (!source_.Browsing()) return block;
  Dataset& dataset = source_.dataset();
  std::vector<Field*> fields;
  for (const Column& column : columns_) fields.push_back(dataset.FindField(column.field));
  // The walk hides these moves from the other controls and puts back the record that was current
  // when BlockOf returns.
  DataSource::BufferWalk walk(source_);
  SeekRecord(dataset, first + 1);
  for (int n = 0; n < kBlockRows && first + n < row_count_; ++n) {
    if (n > 0) {
      dataset.Next();
      // Stops early if the dataset holds fewer records than row_count_ says.
      if (dataset.Eof()) break;
    }
    std::vector<QString> values;
    for (Field* field : fields) {
      values.push_back(field ? QString::fromStdString(Cp1252ToUtf8(field->AsString())) : QString());
    }
    block.push_back(std::move(values));
    ++rows_read_;
  }
  return block;
}

void DatasetTableModel::FollowRecord() {
  int row = CurrentRow();
  if (row != indicator_row_) {
    int old = indicator_row_;
    indicator_row_ = row;
    // Both the old and the new arrow rows are repainted; the old row is checked against the row
    // count first.
    if (old >= 0 && old < row_count_) emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
  }
  emit currentRowChanged(row);
}

void DatasetTableModel::Reload() {
  beginResetModel();
  blocks_.clear();
  rows_read_ = 0;
  row_count_ = source_.dataset().Active() ? source_.dataset().RecordCount() : 0;
  indicator_row_ = CurrentRow();
  endResetModel();
  emit currentRowChanged(indicator_row_);
}

}  // namespace hintarium
