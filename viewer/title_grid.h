#pragma once

#include <QTableView>

#include "viewer/dataset_table_model.h"

namespace hintarium {

// The title grid of a content page: whole-row selection that is always shown, row lines,
// headings, no border, the hand cursor. Selecting a row moves the dataset; moving the dataset
// selects its row.
class TitleGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TitleGrid(DatasetTableModel& model, QWidget* parent = nullptr);

  DatasetTableModel& TableModel() const { return model_; }
  // Field name of the selected column (the first column when none is selected).
  const std::string& SelectedField() const;

 signals:
  void cellClicked();
  // Before the grid handles the key (the dataset has not moved yet).
  void keyDown();
  // After the key was released (the dataset is on the new record).
  void keyUp();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // The selection looks the same with and without the focus; a dotted frame shows the focus.
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FollowDataset(int row);

  DatasetTableModel& model_;
  bool following_ = false;
};

}  // namespace hintarium
