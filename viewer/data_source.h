#pragma once

#include <QObject>

#include "data/dataset.h"

namespace hintarium {

// Binds the data-aware controls of a window to one dataset: turns the dataset's notifications
// into signals, and lets a control walk the dataset to fill its buffers without the other
// controls noticing.
class DataSource : public QObject, private DatasetObserver {
  Q_OBJECT

 public:
  explicit DataSource(Dataset& dataset, QObject* parent = nullptr);
  ~DataSource() override;

  Dataset& dataset() const { return dataset_; }
  // Active and browsing: the controls may read and move the dataset.
  bool Browsing() const;

  // Held while a control reads other records than the current one: notifications are not
  // passed on and the current record is restored on destruction.
  class BufferWalk {
   public:
    explicit BufferWalk(DataSource& source);
    ~BufferWalk();
    BufferWalk(const BufferWalk&) = delete;
    BufferWalk& operator=(const BufferWalk&) = delete;

   private:
    DataSource& source_;
    int rec_no_;
  };

 signals:
  // The current record changed.
  void recordChanged();
  // Records were added, changed or removed, or the dataset was opened or closed.
  void dataChanged();

 private:
  void DatasetScrolled() override;
  void DatasetChanged() override;
  void DatasetStateChanged() override;

  Dataset& dataset_;
  int walking_ = 0;
};

// Makes record `rec_no` (1-based) current by the cheapest road: stepping from the current, the
// first or the last record when one is near, else jumping there (which an engine may do by
// walking its whole index).
void SeekRecord(Dataset& dataset, int rec_no);

}  // namespace hintarium
