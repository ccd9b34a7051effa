#include "edb/tables/index_probe_cache.h"

#include <algorithm>

namespace hintarium {

namespace {
constexpr size_t kMaxSlots = 4096;
constexpr size_t kMaxBytes = size_t{1} << 20;
}  // namespace

TIndexProbeCache::TIndexProbeCache(size_t key_size)
    : key_size_(std::max<size_t>(key_size, 1)),
      tags_(std::clamp<size_t>(kMaxBytes / key_size_, 16, kMaxSlots), -1),
      keys_(tags_.size() * key_size_) {}

const uint8_t* TIndexProbeCache::Find(int32_t record) const {
  if (record < 0) return nullptr;
  const size_t slot = Index(record);
  return tags_[slot] == record ? keys_.data() + slot * key_size_ : nullptr;
}

uint8_t* TIndexProbeCache::Claim(int32_t record) {
  const size_t slot = Index(record);
  tags_[slot] = record;
  return keys_.data() + slot * key_size_;
}

void TIndexProbeCache::Forget(int32_t record) {
  if (record < 0) return;
  const size_t slot = Index(record);
  if (tags_[slot] == record) tags_[slot] = -1;
}

}  // namespace hintarium
