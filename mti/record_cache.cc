#include "mti/record_cache.h"

#include <algorithm>
#include <cstring>

namespace hintarium {

void RecordCache::Reset(int record_size) {
  record_size_ = record_size;
  tags_.clear();
  images_.clear();
  images_.shrink_to_fit();
  if (record_size <= 0) return;  // disabled
  size_t slots = 1;
  while (slots < (size_t(1) << 20) && int64_t(slots) * 2 * record_size_ <= kBudgetBytes) slots *= 2;
  tags_.assign(slots, -1);
}

bool RecordCache::Get(int32_t r, uint8_t* out) const {
  if (r < 0 || tags_.empty() || tags_[SlotOf(r)] != r) return false;
  std::memcpy(out, images_.data() + SlotOf(r) * size_t(record_size_), size_t(record_size_));
  return true;
}

void RecordCache::Put(int32_t r, const uint8_t* image) {
  if (r < 0 || tags_.empty()) return;
  if (images_.empty()) images_.resize(tags_.size() * size_t(record_size_));
  size_t slot = SlotOf(r);
  std::memcpy(images_.data() + slot * size_t(record_size_), image, size_t(record_size_));
  tags_[slot] = r;
}

void RecordCache::Drop(int32_t r) {
  if (r >= 0 && !tags_.empty() && tags_[SlotOf(r)] == r) tags_[SlotOf(r)] = -1;
}

void RecordCache::Clear() { std::fill(tags_.begin(), tags_.end(), -1); }

}  // namespace hintarium
