#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::mti {

// The record pin table: a power-of-two number of slots (32, halved while the slots would need
// more than 65534 bytes); record r uses slot r AND (slots - 1). Every fetch reads the file
// again; the table only detects conflicting use, raising "Internal error - record cache is
// invalid".
class RecordPinTable {
 public:
  explicit RecordPinTable(int record_size);

  int SlotCount() const { return int(slots_.size()); }
  // Pins record r in its slot and returns the slot's buffer (record size + 7 bytes).
  uint8_t* Fetch(int32_t r);
  // Releases one pin of record r.
  void Release(int32_t r);
  // Forgets record r; it must not be pinned.
  void Drop(int32_t r);
  void Clear();

 private:
  struct Slot {
    int32_t record = -1;
    int pins = 0;
    std::vector<uint8_t> buffer;
  };
  Slot& SlotOf(int32_t r) { return slots_[size_t(r) & (slots_.size() - 1)]; }

  std::vector<Slot> slots_;
};

}  // namespace hintarium::mti
