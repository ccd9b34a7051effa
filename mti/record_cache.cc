/*
 * Keeps record images in a direct-mapped table: tags_ tells which record each slot holds and
 * images_ holds record_size_ bytes per slot, allocated only on the first Put or Reserve. The slot
 * count starts at no more than 64 and doubles on demand up to max_slots_, the largest power of two
 * whose images fit kBudgetBytes, capped at 2^22; past it, records share slots and the tag decides
 * which one is held.
 */
#include "mti/record_cache.h"

#include <algorithm>
#include <cstring>

namespace hintarium::mti {

void RecordCache::Reset(int record_size) {
  enabled_ = record_size > 0;
  // Switching off with slots present returns with record_size_ unchanged, so a later Reset with
  // that same size only clears tags and reuses the memory.
  if (record_size <= 0 || record_size == record_size_) {
    Clear();
    if (!tags_.empty()) return;  // same shape as before: the slots stay
  }
  record_size_ = record_size;
  tags_.clear();
  images_.clear();
  images_.shrink_to_fit();
  if (record_size <= 0) return;  // disabled
  max_slots_ = 1;
  // Example: record size 100 doubles while slots * 2 * 100 <= 16 MiB, stopping at 131072 slots
  // (13,107,200 bytes of images).
  while (max_slots_ < (size_t(1) << 22) && int64_t(max_slots_) * 2 * record_size_ <= kBudgetBytes)
    max_slots_ *= 2;
  tags_.assign(std::min<size_t>(max_slots_, 64), -1);
}

void RecordCache::GrowFor(int32_t r) {
  size_t slots = tags_.size();
  while (slots <= size_t(r) && slots < max_slots_) slots *= 2;
  if (slots == tags_.size()) return;
  std::vector<int32_t> tags(slots, -1);
  std::vector<uint8_t> images(slots * size_t(record_size_));
  for (size_t old = 0; old < tags_.size(); ++old) {
    int32_t held = tags_[old];
    // A tag without allocated images has nothing to move.
    if (held < 0 || images_.empty()) continue;
    size_t slot = size_t(held) & (slots - 1);
    std::memcpy(images.data() + slot * size_t(record_size_),
                images_.data() + old * size_t(record_size_), size_t(record_size_));
    tags[slot] = held;
  }
  tags_ = std::move(tags);
  images_ = std::move(images);
}

void RecordCache::Reserve(int32_t records) {
  // Example: Reserve(1000) grows the slots to 1024 at once and allocates their images.
  if (enabled_ && records > 0) GrowFor(records - 1);
  if (enabled_ && images_.empty()) images_.resize(tags_.size() * size_t(record_size_));
}

bool RecordCache::Get(int32_t r, uint8_t* out) const {
  // The tag check keeps records that share a slot apart; with two slots, record 2 maps to slot 0
  // but is not found while the tag says 0.
  if (r < 0 || !enabled_ || tags_[SlotOf(r)] != r) return false;
  std::memcpy(out, images_.data() + SlotOf(r) * size_t(record_size_), size_t(record_size_));
  return true;
}

void RecordCache::Put(int32_t r, const uint8_t* image) {
  if (r < 0 || !enabled_) return;
  if (size_t(r) >= tags_.size()) GrowFor(r);
  if (images_.empty()) images_.resize(tags_.size() * size_t(record_size_));
  size_t slot = SlotOf(r);
  std::memcpy(images_.data() + slot * size_t(record_size_), image, size_t(record_size_));
  tags_[slot] = r;
}

void RecordCache::Drop(int32_t r) {
  // An image of another record now in r's slot is left alone.
  if (r >= 0 && !tags_.empty() && tags_[SlotOf(r)] == r) tags_[SlotOf(r)] = -1;
}

void RecordCache::Clear() { std::fill(tags_.begin(), tags_.end(), -1); }

}  // namespace hintarium::mti
