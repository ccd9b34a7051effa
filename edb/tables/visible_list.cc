/*
 * Every change to the list goes through Changed, which marks the reverse map stale and restarts
 * the lookup count, and PositionMap rebuilds the map only while it is stale. Clear and the
 * header's ClearRecords empty the list without calling Changed.
 */
#include "edb/tables/visible_list.h"

#include <utility>

namespace hintarium::edb {

void TVisibleList::Assign(std::vector<int32_t> records) {
  records_ = std::move(records);
  Changed();
}

void TVisibleList::Clear() {
  records_.clear();
  position_of_.clear();
}

void TVisibleList::Changed() {
  stale_ = true;
  lookups_ = 0;
}

// A fresh map always pays. While the map is stale, a search is preferred until more than size/64
// lookups have been asked: with 640 records the 11th lookup turns to the map.
bool TVisibleList::MapPays() { return !stale_ || ++lookups_ > records_.size() / 64; }

void TVisibleList::Insert(int32_t pos, int32_t phys) {
  records_.insert(records_.begin() + pos, phys);
  Changed();
}

void TVisibleList::Erase(int32_t pos) {
  records_.erase(records_.begin() + pos);
  Changed();
}

void TVisibleList::Deleted(int32_t pos, int32_t moved_from, int32_t moved_to) {
  records_.erase(records_.begin() + pos);
  for (int32_t& entry : records_) {
    if (entry == moved_from) entry = moved_to;
  }
  Changed();
}

const std::vector<int32_t>& TVisibleList::PositionMap(int32_t record_count) {
  if (stale_) {
    position_of_.assign(static_cast<size_t>(record_count), -1);
    for (size_t i = 0; i < records_.size(); ++i) {
      // Numbers at or above `record_count` get no slot, and so do negative ones, because the cast
      // to size_t makes them huge.
      if (static_cast<size_t>(records_[i]) < position_of_.size()) {
        position_of_[static_cast<size_t>(records_[i])] = static_cast<int32_t>(i);
      }
    }
    stale_ = false;
  }
  return position_of_;
}

}  // namespace hintarium::edb
