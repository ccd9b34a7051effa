#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace hintarium {

// Packed keys of records of one index, direct-mapped by record number. Binary searches
// (locates, key checks, the maintenance of appends and updates) probe the same records
// again and again; with the cache they need not be read and decrypted each time. The cache
// grows with the table up to a fixed memory bound; growing drops what it held. Keys of a
// record must be forgotten whenever its image changes, and everything when the records may
// have changed otherwise.
class TIndexProbeCache {
 public:
  explicit TIndexProbeCache(size_t key_size);

  // Makes room for a table of `record_count` records (within the bound), dropping all keys
  // when it grows.
  void Reserve(int32_t record_count);
  // Whether every record of a table of `record_count` records has a slot of its own.
  bool HoldsAll(int32_t record_count) const { return tags_.size() >= static_cast<size_t>(std::max(record_count, 0)); }
  // The cached key of `record`, or nullptr.
  const uint8_t* Find(int32_t record) const;
  // The buffer that will hold the key of `record` (fill it at once). Needs Reserve first.
  uint8_t* Claim(int32_t record);
  void Forget(int32_t record);
  // Starts fetching the slot of `record` into the processor's cache ahead of its use: a table's
  // keys are far apart in memory, and searches and checks visit them out of order.
  void Prefetch(int32_t record) const {
    if (record < 0 || tags_.empty()) return;
    const size_t slot = Slot(record);
    __builtin_prefetch(&tags_[slot]);
    const uint8_t* key = keys_.get() + slot * key_size_;
    for (size_t line = 0; line < key_size_; line += 64) __builtin_prefetch(key + line);
  }
  // Drops every key.
  void ForgetAll();

 private:
  size_t Slot(int32_t record) const { return static_cast<size_t>(record) % tags_.size(); }

  size_t key_size_;
  std::vector<int32_t> tags_;  // record number held by each slot, -1 for none
  // Not cleared: a slot's bytes are read only after Claim filled them, so the memory of
  // slots never used is never touched.
  std::unique_ptr<uint8_t[]> keys_;
};

}  // namespace hintarium
