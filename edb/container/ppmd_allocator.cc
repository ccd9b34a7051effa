/*
 * Manages one PPMd model's memory block through byte offsets. Text grows up from align_offset_.
 * Above units_start_, contexts are taken down from hi_unit_ and symbol lists up from lo_unit_.
 * Freed blocks go onto 38 singly linked free lists whose next offsets are stored in the first 4
 * bytes of each free block. When neither the gap nor a list can serve a request, AllocUnitsRare
 * merges free blocks or splits a larger one. As a last resort it takes units from the top of the
 * text area.
 */
#include "edb/container/ppmd_allocator.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace hintarium::edb {

// Classes: 1-4 units in steps of 1, then 6-12 by 2, 15-24 by 3, 28-128 by 4.
PpmdAllocator::Tables::Tables() {
  // The classes run 1, 2, 3, 4, 6, 8, 10, 12, 15, ..., 24, 28, ..., 128. Class 37 is 28 + 4 × 25 =
  // 128.
  int units = 0;
  for (int i = 0; i < kIndexCount; ++i) {
    units += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    index_to_units[i] = static_cast<uint8_t>(units);
  }
  for (int k = 0, i = 0; k < 128; ++k) {
    // Each k maps to the smallest class of at least k + 1 units. For example, 5 units lands on
    // index 4 (6 units).
    if (index_to_units[i] < k + 1) ++i;
    units_to_index[k] = static_cast<uint8_t>(i);
  }
}

const PpmdAllocator::Tables PpmdAllocator::kTables;

bool PpmdAllocator::Init(uint32_t size) {
  if (size < kMinSize) return false;
  // The value is 1..4, which makes align_offset_ + size a multiple of 4. Units carved down from
  // there stay 4-aligned, and no unit sits at offset 0.
  align_offset_ = 4 - (size & 3);
  // With nothrow, a failed allocation yields null and Init returns false instead of throwing.
  base_.reset(new (std::nothrow) uint8_t[size_t{align_offset_} + size + kUnitSize]);
  if (!base_) return false;
  size_ = size;
  return true;
}

void PpmdAllocator::Restart() {
  std::fill(std::begin(free_list_), std::end(free_list_), 0u);
  text_ = align_offset_;
  hi_unit_ = text_ + size_;
  // The units take 7/8 of the block, rounded down to whole units. For size 16384: 16384 / 8 / 12 =
  // 170, × 7 = 1190 units, or 14280 bytes.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  // A count of 0 means the first rare allocation glues the free lists.
  glue_count_ = 0;
}

void PpmdAllocator::InsertNode(uint32_t ref, int index) {
  // The old list head is written into the block's first 4 bytes. memcpy avoids any alignment
  // demand.
  std::memcpy(base_.get() + ref, &free_list_[index], 4);
  free_list_[index] = ref;
}

uint32_t PpmdAllocator::RemoveNode(int index) {
  uint32_t ref = free_list_[index];
  std::memcpy(&free_list_[index], base_.get() + ref, 4);
  return ref;
}

// Puts a free run of any length (1..128 units) into the lists: a class-sized head and the rest.
void PpmdAllocator::InsertRun(uint32_t ref, uint32_t units) {
  int index = UnitsToIndex(units);
  // For a run between classes, e.g. 5 units, the head takes the next smaller class (4) and the
  // rest (1) is filed on its own.
  if (IndexToUnits(index) != units) {
    uint32_t head = IndexToUnits(--index);
    InsertNode(ref + head * kUnitSize, UnitsToIndex(units - head));
  }
  InsertNode(ref, index);
}

void PpmdAllocator::SplitBlock(uint32_t ref, int old_index, int new_index) {
  uint32_t kept = IndexToUnits(new_index);
  InsertRun(ref + kept * kUnitSize, IndexToUnits(old_index) - kept);
}

// Merges neighbouring free blocks and files them again in as few blocks as possible.
void PpmdAllocator::GlueFreeBlocks() {
  // A count of 255 keeps gluing from running again until 255 blocks have been taken from the text
  // area.
  glue_count_ = 255;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // offset, units
  for (int i = 0; i < kIndexCount; ++i) {
    while (free_list_[i] != 0) blocks.emplace_back(RemoveNode(i), IndexToUnits(i));
  }
  // Sorting by offset puts neighbours next to each other. Only blocks already on the lists can
  // merge.
  std::sort(blocks.begin(), blocks.end());
  for (size_t i = 0; i < blocks.size();) {
    uint32_t ref = blocks[i].first;
    uint64_t units = blocks[i].second;
    for (++i; i < blocks.size() && blocks[i].first == ref + units * kUnitSize; ++i) {
      units += blocks[i].second;
    }
    // Runs longer than the largest class are filed as 128-unit blocks.
    for (; units > 128; units -= 128, ref += 128 * kUnitSize) InsertNode(ref, kIndexCount - 1);
    InsertRun(ref, static_cast<uint32_t>(units));
  }
}

uint32_t PpmdAllocator::AllocUnitsRare(int index) {
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    // Gluing may have produced a block of exactly this class.
    if (free_list_[index] != 0) return RemoveNode(index);
  }
  int i = index;
  do {
    if (++i == kIndexCount) {
      uint32_t bytes = IndexToUnits(index) * kUnitSize;
      --glue_count_;
      // The block is taken only when more than its size is left above the text. A 1-unit block
      // needs at least 13 free bytes.
      if (units_start_ - text_ <= bytes) return 0;
      units_start_ -= bytes;
      return units_start_;
    }
  } while (free_list_[i] == 0);
  uint32_t ref = RemoveNode(i);
  // The tail beyond the requested class goes back onto the lists.
  SplitBlock(ref, i, index);
  return ref;
}

uint32_t PpmdAllocator::AllocUnits(int index) {
  if (free_list_[index] != 0) return RemoveNode(index);
  uint32_t bytes = IndexToUnits(index) * kUnitSize;
  if (bytes <= hi_unit_ - lo_unit_) {
    uint32_t ref = lo_unit_;
    lo_unit_ += bytes;
    return ref;
  }
  return AllocUnitsRare(index);
}

uint32_t PpmdAllocator::AllocContext() {
  // While the middle gap lasts, each context takes the top unit.
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
  if (free_list_[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t PpmdAllocator::ExpandUnits(uint32_t ref, uint32_t units) {
  int old_index = UnitsToIndex(units);
  // No move is needed when units + 1 still fits the class: 5 and 6 units are both class 6.
  if (old_index == UnitsToIndex(units + 1)) return ref;
  uint32_t moved = AllocUnits(old_index + 1);
  if (moved == 0) return 0;
  std::memcpy(base_.get() + moved, base_.get() + ref, units * kUnitSize);
  // The old block is freed only after its contents are copied.
  InsertNode(ref, old_index);
  return moved;
}

uint32_t PpmdAllocator::ShrinkUnits(uint32_t ref, uint32_t old_units, uint32_t new_units) {
  int old_index = UnitsToIndex(old_units);
  int new_index = UnitsToIndex(new_units);
  if (old_index == new_index) return ref;
  // If a block of the smaller class is free, the data moves there and the whole old block is
  // freed. Otherwise the old block is split in place and its tail freed.
  if (free_list_[new_index] != 0) {
    uint32_t moved = RemoveNode(new_index);
    std::memcpy(base_.get() + moved, base_.get() + ref, new_units * kUnitSize);
    InsertNode(ref, old_index);
    return moved;
  }
  SplitBlock(ref, old_index, new_index);
  return ref;
}

bool PpmdAllocator::PutText(uint8_t byte) {
  base_[text_++] = byte;
  // The byte is written even when this returns false; the model then restarts and the text is
  // reset.
  return text_ < units_start_;
}

}  // namespace hintarium::edb
