#include "edb/tables/index_probe_cache.h"

#include <algorithm>

namespace hintarium::edb {

namespace {
constexpr size_t kMinSlots = 64;
// Bound of the key bytes of one index (the tags come on top): enough for every key of a
// table of 100,000 records with an 80-character title key.
constexpr size_t kMaxBytes = size_t{8} << 20;
}  // namespace

TIndexProbeCache::TIndexProbeCache(size_t key_size) : key_size_(std::max<size_t>(key_size, 1)) {}

// Sized for the whole table when the bound allows (no two records then share a slot), with
// room to grow by half before the next resize.
void TIndexProbeCache::Reserve(int32_t record_count) {
  const size_t records = static_cast<size_t>(std::max(record_count, 0));
  const size_t cap = std::max(kMinSlots, kMaxBytes / key_size_);
  if (records <= tags_.size() || tags_.size() >= cap) return;
  const size_t wanted = std::clamp(records + records / 2, kMinSlots, cap);
  tags_.assign(wanted, -1);
  keys_.reset(new uint8_t[wanted * key_size_]);
}

const uint8_t* TIndexProbeCache::Find(int32_t record) const {
  if (record < 0 || tags_.empty()) return nullptr;
  const size_t slot = Slot(record);
  return tags_[slot] == record ? keys_.get() + slot * key_size_ : nullptr;
}

uint8_t* TIndexProbeCache::Claim(int32_t record) {
  if (tags_.empty()) Reserve(1);
  const size_t slot = Slot(record);
  tags_[slot] = record;
  return keys_.get() + slot * key_size_;
}

void TIndexProbeCache::Forget(int32_t record) {
  if (record < 0 || tags_.empty()) return;
  const size_t slot = Slot(record);
  if (tags_[slot] == record) tags_[slot] = -1;
}

void TIndexProbeCache::ForgetAll() { std::fill(tags_.begin(), tags_.end(), -1); }

}  // namespace hintarium::edb
