/*
 * Forwards a dataset's notifications as Qt signals, holding them back while walking_ is above
 * zero. A BufferWalk raises that counter for its lifetime and then restores the record that was
 * current, so a control can read other rows unnoticed. SeekRecord chooses the cheapest way to
 * reach a record.
 */
#include "viewer/data_source.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace hintarium {

DataSource::DataSource(Dataset& dataset, QObject* parent) : QObject(parent), dataset_(dataset) {
  dataset_.Subscribe(this);
}

DataSource::~DataSource() { dataset_.Unsubscribe(this); }

bool DataSource::Browsing() const { return dataset_.State() == DatasetState::Browse; }

void DataSource::DatasetScrolled() {
  if (walking_ == 0) emit recordChanged();
}

void DataSource::DatasetChanged() {
  if (walking_ == 0) emit dataChanged();
}

void DataSource::DatasetStateChanged() {
  if (walking_ == 0) emit dataChanged();
}

DataSource::BufferWalk::BufferWalk(DataSource& source)
    : source_(source), rec_no_(source.dataset().RecNo()) {
  ++source_.walking_;
}

DataSource::BufferWalk::~BufferWalk() {
  try {
    // The restore runs before the counter drops, so its own moves are not signalled either.
    if (rec_no_ > 0 && source_.Browsing()) SeekRecord(source_.dataset(), rec_no_);
  } catch (const std::exception&) {
    // The record the controls showed is gone; they are told of the change anyway.
  }
  --source_.walking_;
}

void SeekRecord(Dataset& dataset, int rec_no) {
  constexpr int kMaxSteps = 2048;
  int count = dataset.RecordCount();
  if (rec_no < 1 || rec_no > count) return;
  int current = dataset.RecNo();
  int from_current = current > 0 ? std::abs(rec_no - current) : count;
  int from_first = rec_no - 1;
  int from_last = count - rec_no;
  // Example: with 10000 records, current 5000 and target 9990, the distances are 4990 from the
  // current record, 9989 from the first and 10 from the last, so the code calls Last and then
  // Prior ten times. Above 2048 steps, SetRecNo is used instead.
  int steps = std::min({from_current, from_first, from_last});
  if (steps > kMaxSteps) {
    dataset.SetRecNo(rec_no);
    return;
  }
  // On a tie, stepping from the current record wins. With no current record, from_current equals
  // the count, so the walk always starts from the first or the last record.
  if (steps == from_first && steps < from_current) {
    dataset.First();
    current = 1;
  } else if (steps == from_last && steps < from_current) {
    dataset.Last();
    current = count;
  }
  for (; current < rec_no; ++current) dataset.Next();
  for (; current > rec_no; --current) dataset.Prior();
}

}  // namespace hintarium
