#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::edb {

// The records a dataset shows, as physical record numbers in display order, with the
// reverse map from a physical number to its position. The map is rebuilt on demand after
// any change of the list.
class TVisibleList {
 public:
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  int32_t operator[](size_t pos) const { return records_[pos]; }

  // Replaces the whole list.
  void Assign(std::vector<int32_t> records);
  // Empties the list; the position map is left as it is until the next change.
  void ClearRecords() { records_.clear(); }
  // Empties the list and the position map.
  void Clear();
  void Insert(int32_t pos, int32_t phys);
  void Erase(int32_t pos);
  // After the record at `pos` was deleted: it leaves the list, and the table's last record,
  // moved into the deleted one's place, is named by its new number.
  void Deleted(int32_t pos, int32_t moved_from, int32_t moved_to);

  // True until PositionMap was built for the current list.
  bool PositionsStale() const { return stale_; }
  // Whether a position asked now had better come from PositionMap than from a search: the map
  // costs a pass over the table, which pays once positions are asked often between changes.
  bool MapPays();
  // For each physical number below `record_count`: its list position, or -1.
  const std::vector<int32_t>& PositionMap(int32_t record_count);

 private:
  void Changed();

  std::vector<int32_t> records_;
  std::vector<int32_t> position_of_;
  bool stale_ = true;
  size_t lookups_ = 0;  // positions asked since the last change
};

}  // namespace hintarium::edb
