#pragma once

// Memory of one PPMd model: a single block obtained when coding starts. The low part is the
// text area (the bytes seen so far, growing up); the rest is cut into 12-byte units that
// hold contexts and symbol lists, handed out in 38 size classes of 1 to 128 units with one
// free list per class. Everything inside is addressed by 32-bit offsets from the block start;
// offset 0 is never a unit and means "none".

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hintarium::edb {

class PpmdAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kIndexCount = 38;
  // Smallest model memory accepted: room for the root context and its 256 symbols.
  static constexpr uint32_t kMinSize = 1u << 14;

  // Obtains `size` bytes; false when they can't be obtained (or size is below kMinSize).
  bool Init(uint32_t size);
  // Forgets everything: the text area is empty and every unit is free.
  void Restart();

  // Number of units of size class `index`, and the smallest class holding `units` (1..128).
  static uint32_t IndexToUnits(int index) { return kTables.index_to_units[index]; }
  static int UnitsToIndex(uint32_t units) { return kTables.units_to_index[units - 1]; }

  // A block of class `index`; 0 when memory is exhausted.
  uint32_t AllocUnits(int index);
  // One unit for a context, taken from the top of the unit area first; 0 when exhausted.
  uint32_t AllocContext();
  // Moves a block of `units` units to one of units + 1 when the class changes; 0 when exhausted.
  uint32_t ExpandUnits(uint32_t ref, uint32_t units);
  // Moves a block of `old_units` to a smaller class of `new_units` (never fails).
  uint32_t ShrinkUnits(uint32_t ref, uint32_t old_units, uint32_t new_units);
  // Returns a block of class `index` to its free list.
  void FreeUnits(uint32_t ref, int index) { InsertNode(ref, index); }

  // Appends a byte to the text area; false when the text area has reached the units.
  bool PutText(uint8_t byte);
  // Offset just behind the last text byte.
  uint32_t text() const { return text_; }
  // Drops the last text byte.
  void UnputText() { --text_; }

  uint8_t* base() const { return base_.get(); }

 private:
  struct Tables {
    Tables();
    uint8_t index_to_units[kIndexCount];
    uint8_t units_to_index[128];
  };
  static const Tables kTables;

  void InsertNode(uint32_t ref, int index);
  uint32_t RemoveNode(int index);
  void SplitBlock(uint32_t ref, int old_index, int new_index);
  void InsertRun(uint32_t ref, uint32_t units);
  void GlueFreeBlocks();
  uint32_t AllocUnitsRare(int index);

  std::unique_ptr<uint8_t[]> base_;
  uint32_t size_ = 0;
  uint32_t align_offset_ = 0;
  uint32_t text_ = 0;
  uint32_t units_start_ = 0;
  uint32_t lo_unit_ = 0;
  uint32_t hi_unit_ = 0;
  uint32_t glue_count_ = 0;
  uint32_t free_list_[kIndexCount] = {};
};

}  // namespace hintarium::edb
