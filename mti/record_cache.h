#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::mti {

// Recently read or written live record images of a data file that only this engine writes:
// direct-mapped (record r lives in slot r AND (slots - 1)), bounded to about kBudgetBytes. The
// owner keeps it exact: every write of a record replaces or drops its image, truncation clears
// it. The slots grow with the highest record number stored, so a small table keeps a small
// cache.
class RecordCache {
 public:
  static constexpr int64_t kBudgetBytes = int64_t(16) << 20;

  RecordCache() = default;
  // Forgets every image and sizes the slots for records of `record_size` bytes; 0 disables.
  // Switching off and on again with the same record size keeps the slots' memory, so that a
  // reader that switches its filter often does not allocate and clear it each time.
  void Reset(int record_size);
  bool Enabled() const { return enabled_; }
  // Makes room for records 0 .. records - 1 at once (within the budget), so that filling the
  // cache in record order does not grow it step by step.
  void Reserve(int32_t records);
  // Copies the image of record r to `out`; false when it is not held.
  bool Get(int32_t r, uint8_t* out) const;
  void Put(int32_t r, const uint8_t* image);
  void Drop(int32_t r);
  void Clear();

 private:
  size_t SlotOf(int32_t r) const { return size_t(r) & (tags_.size() - 1); }
  // Doubles the slots until record r has its own or the budget is reached; held images move
  // to their new slots (distinct records never meet in the larger table).
  void GrowFor(int32_t r);

  int record_size_ = 0;
  bool enabled_ = false;
  size_t max_slots_ = 0;
  std::vector<int32_t> tags_;  // record held by each slot, -1 for none
  std::vector<uint8_t> images_;
};

}  // namespace hintarium::mti
