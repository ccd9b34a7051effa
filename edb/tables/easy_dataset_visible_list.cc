// The dataset's visible records list: which physical records show, in which order.
#include <algorithm>
#include <mutex>

#include "data/field_names.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locked_record.h"

namespace hintarium::edb {

void TEasyDataset::CheckOpen(const char* operation) const {
  if (manager_ == nullptr || !Active()) {
    throw EEasyDatasetError("Error in TEasyDataSet." + std::string(operation) +
                            " - no table was opened.");
  }
}

// The record is locked while its ID is read from its image.
int32_t TEasyDataset::RecordIdOf(int32_t phys) {
  LockedRecord locked(*manager_, phys);
  return ImageRecordID(manager_->Layout(), locked.image());
}

// Binary search of index 0's order by record ID, so it expects that order to ascend by ID; gives
// the physical record number, or -1 when no record has the ID.
int32_t TEasyDataset::FindPhysByRecordID(int32_t record_id) {
  if (nesting_ > 0) throw ETblException(1089);
  const std::vector<int32_t>& array = IndexListOf(*manager_).Array(0);
  int32_t lo = 0, hi = static_cast<int32_t>(array.size());
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (RecordIdOf(array[static_cast<size_t>(mid)]) < record_id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < static_cast<int32_t>(array.size()) &&
      RecordIdOf(array[static_cast<size_t>(lo)]) == record_id) {
    return array[static_cast<size_t>(lo)];
  }
  return -1;
}

// Rebuilds the visible list: filter bits and master-link bits, both indexed by physical record,
// are ANDed, the range narrows the index positions, and survivors stay in current index order. The
// current record is found again by its ID, and the change-counter stamp tells SyncList the list is
// current.
void TEasyDataset::BuildList() {
  if (nesting_ > 0) return;
  TDataManagerLock lock(*manager_);
  const int32_t keep_id = has_current_ ? ImageRecordID(manager_->Layout(), buffer_.data()) : -1;
  if (filtered_ && !filter_) ParseFilter();
  std::vector<bool> admitted;
  const bool use_filter = filtered_ && filter_ != nullptr;
  if (use_filter) admitted = filter_->Evaluate();
  // master_filter_ is non-null after a build only when the link applied, which MasterMoved reads.
  master_filter_.reset();
  if (MasterLinkActive()) {
    master_text_ = MasterConditionText();
    // No partial compare, so a master value "PS" does not take the "PS2" details.
    master_filter_ = MakeDatasetFilter(*manager_, master_text_, foNoPartialCompare, false);
    std::vector<bool> linked = master_filter_->Evaluate();
    if (use_filter) {
      // Entries past the shorter vector keep the filter's bit.
      for (size_t i = 0; i < admitted.size() && i < linked.size(); ++i)
        admitted[i] = admitted[i] && linked[i];
    } else {
      admitted = std::move(linked);
    }
  }
  const bool use_bits = use_filter || master_filter_ != nullptr;
  const std::vector<int32_t>& array = IndexListOf(*manager_).Array(current_index_);
  int32_t from = 0, to = static_cast<int32_t>(array.size());
  if (ranged_) {
    // Lower bound of the start and upper bound of the end, so both ends are inclusive: Ab..Bcd
    // keeps Ab, Abc and Bcd.
    from = KeyBound(KeyImage(range_start_), static_cast<int32_t>(range_start_.size()), false);
    to = KeyBound(KeyImage(range_end_), static_cast<int32_t>(range_end_.size()), true);
  }
  std::vector<int32_t> records;
  records.reserve(array.size());
  for (int32_t i = from; i < to; ++i) {
    const int32_t phys = array[static_cast<size_t>(i)];
    // A record beyond the bit vector counts as not admitted.
    if (!use_bits ||
        (static_cast<size_t>(phys) < admitted.size() && admitted[static_cast<size_t>(phys)])) {
      records.push_back(phys);
    }
  }
  list_.Assign(std::move(records));
  // Stays -1 when the former current record is gone or there was none.
  position_ = -1;
  if (keep_id >= 0) {
    int32_t phys = FindPhysByRecordID(keep_id);
    if (phys >= 0) position_ = PositionMap()[static_cast<size_t>(phys)];
  }
  list_counter_ = manager_->Header().ChangeCounter;
}

const std::vector<int32_t>& TEasyDataset::PositionMap() {
  return list_.PositionMap(manager_->RecordCount());
}

void TEasyDataset::SyncList() {
  if (manager_ == nullptr || list_counter_ == manager_->Header().ChangeCounter) return;
  BuildList();
  if (state_ == DatasetState::Browse) ReadCurrent();
}

void TEasyDataset::ReadCurrent() {
  has_current_ = position_ >= 0 && position_ < static_cast<int32_t>(list_.size());
  if (has_current_) {
    manager_->ReadRecord(list_[static_cast<size_t>(position_)], buffer_.data());
  } else {
    std::fill(buffer_.begin(), buffer_.end(), 0);
  }
}

// Walks from pos by step (1 or -1) to the first record OnFilterRecord accepts; with none it
// restores the old position and returns false.
bool TEasyDataset::MoveTo(int32_t pos, int step) {
  const int32_t old = position_;
  for (int32_t p = pos; p >= 0 && p < static_cast<int32_t>(list_.size()); p += step) {
    position_ = p;
    ReadCurrent();
    if (!filtered_ || !OnFilterRecord || OnFilterRecord(*this)) return true;
  }
  position_ = old;
  ReadCurrent();
  return false;
}

// Negative or too large numbers give -1. When MapPays says no and the list is the whole current
// index, the index finds the position itself instead of the full map.
int32_t TEasyDataset::ListPosition(int32_t phys) {
  if (phys < 0 || phys >= manager_->RecordCount()) return -1;
  if (!list_.MapPays() && Plain() &&
      static_cast<int32_t>(list_.size()) == manager_->RecordCount()) {
    // The list is the current index array: its position there, without a full map.
    return IndexListOf(*manager_).FindPosition(current_index_, phys);
  }
  return PositionMap()[static_cast<size_t>(phys)];
}

// OnFilterRecord reads the current record, so pos is made current for the call and the old
// position is reread afterwards.
bool TEasyDataset::Accepted(int32_t pos) {
  if (!filtered_ || !OnFilterRecord) return true;
  const int32_t old = position_;
  position_ = pos;
  ReadCurrent();
  bool accepted = OnFilterRecord(*this);
  position_ = old;
  ReadCurrent();
  return accepted;
}

int32_t TEasyDataset::VisiblePosition(int32_t phys, int32_t hint) {
  // A hint that already holds phys skips the position lookup.
  const bool hit = hint >= 0 && static_cast<size_t>(hint) < list_.size() &&
                   list_[static_cast<size_t>(hint)] == phys;
  const int32_t pos = hit ? hint : ListPosition(phys);
  return pos >= 0 && Accepted(pos) ? pos : -1;
}

bool TEasyDataset::VisibleRecord(int32_t phys) { return VisiblePosition(phys) >= 0; }

void TEasyDataset::PlaceInList(int32_t phys, int32_t pos) {
  list_.Insert(pos, phys);
  position_ = pos;
  // Stamping the counter keeps the next SyncList from rebuilding over the insert.
  list_counter_ = manager_->Header().ChangeCounter;
}

}  // namespace hintarium::edb
