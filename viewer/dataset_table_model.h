#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "viewer/data_source.h"

namespace hintarium {

// The rows of a dataset for a grid. Rows are read on demand, a block at a time, and kept in a
// small cache; the grid never holds the table. The model follows the dataset's current record
// and moves it when the grid selects a row.
class DatasetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    std::string field;  // field name, any letter case
    QString heading;
  };

  DatasetTableModel(DataSource& source, std::vector<Column> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  DataSource& source() const { return source_; }
  const std::string& ColumnField(int column) const { return columns_.at(column).field; }
  // Row of the dataset's current record; -1 when there is none.
  int CurrentRow() const;
  // Makes the record of a row current.
  void MoveToRow(int row);
  // Number of rows read from the dataset since the last change (a measure of on-demand reading).
  int RowsRead() const { return rows_read_; }

 signals:
  // The dataset's current record moved to this row (by the grid or by anyone else).
  void currentRowChanged(int row);

 private:
  static constexpr int kBlockRows = 64;
  static constexpr size_t kMaxBlocks = 64;
  using Block = std::vector<std::vector<QString>>;

  const Block& BlockOf(int row) const;
  void Reload();
  void FollowRecord();

  DataSource& source_;
  std::vector<Column> columns_;
  int row_count_ = 0;
  int indicator_row_ = -1;
  mutable std::map<int, Block> blocks_;
  mutable int rows_read_ = 0;
};

}  // namespace hintarium
