#include "edb/tables/index_probe_cache.h"

#include <algorithm>

namespace hintarium::edb {

namespace {
constexpr size_t kMinSlots = 64;
// Bound of the key bytes of one index (the slot tables come on top): enough for every key of
// a table of 800,000 records with an 80-character title key. Past the bound, searches read
// and decrypt records for their keys, and appends slow down with every record.
constexpr size_t kMaxBytes = size_t{64} << 20;
}  // namespace

TIndexProbeCache::TIndexProbeCache(size_t key_size) : key_size_(std::max<size_t>(key_size, 1)) {}

// Sized for the whole table when the bound allows, with room to grow by half before the next
// resize.
void TIndexProbeCache::Reserve(int32_t record_count) {
  const size_t records = static_cast<size_t>(std::max(record_count, 0));
  const size_t cap = std::max(kMinSlots, kMaxBytes / key_size_);
  if (records <= tags_.size() || tags_.size() >= cap) return;
  const size_t wanted = std::clamp(records + records / 2, kMinSlots, cap);
  tags_.assign(wanted, -1);
  slot_of_.clear();
  next_ = 0;
  keys_.reset(new uint8_t[wanted * key_size_]);
}

void TIndexProbeCache::Arrange(const std::vector<int32_t>& order) {
  ForgetAll();
  next_ = std::min(order.size(), tags_.size());
  for (size_t slot = 0; slot < next_; ++slot) {
    const int32_t record = order[slot];
    if (record < 0) continue;
    if (static_cast<size_t>(record) >= slot_of_.size())
      slot_of_.resize(static_cast<size_t>(record) + 1, -1);
    slot_of_[static_cast<size_t>(record)] = static_cast<int32_t>(slot);
  }
}

void TIndexProbeCache::Settle(const std::vector<int32_t>& order, int32_t record_count) {
  for (size_t slot = 0; slot < next_ && slot < order.size(); ++slot) {
    const int32_t record = order[slot];
    if (record >= 0 && record < record_count && SlotOf(record) == static_cast<int32_t>(slot)) {
      tags_[slot] = record;
    }
  }
}

uint8_t* TIndexProbeCache::Claim(int32_t record) {
  if (tags_.empty()) Reserve(1);
  if (static_cast<size_t>(record) >= slot_of_.size())
    slot_of_.resize(static_cast<size_t>(record) + 1, -1);
  int32_t slot = slot_of_[static_cast<size_t>(record)];
  // A slot keeps its record until another record is given it.
  if (slot < 0 ||
      (tags_[static_cast<size_t>(slot)] != -1 && tags_[static_cast<size_t>(slot)] != record)) {
    slot = next_ < tags_.size() ? static_cast<int32_t>(next_++)
                                : static_cast<int32_t>(static_cast<size_t>(record) % tags_.size());
  }
  tags_[static_cast<size_t>(slot)] = record;
  slot_of_[static_cast<size_t>(record)] = slot;
  return Key(slot);
}

void TIndexProbeCache::Forget(int32_t record) {
  const int32_t slot = SlotOf(record);
  if (slot >= 0 && tags_[static_cast<size_t>(slot)] == record)
    tags_[static_cast<size_t>(slot)] = -1;
}

void TIndexProbeCache::ForgetAll() {
  std::fill(tags_.begin(), tags_.end(), -1);
  slot_of_.clear();
  next_ = 0;
}

}  // namespace hintarium::edb
