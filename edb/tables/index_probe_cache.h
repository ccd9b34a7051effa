#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hintarium::edb {

// Packed keys of records of one index. Binary searches (locates, key checks, the maintenance
// of appends and updates) probe the same records again and again; with the cache they need
// not be read and decrypted each time. Each record cached has a slot; slots are given out in
// turn, or in the index's order by Arrange, so that keys that neighbour in the index
// neighbour in memory (an order check then reads the keys one after the other, and the first
// steps of every search share a few slots). When every slot is taken a new key takes the
// slot its record number falls on. The cache grows with the table up to a fixed memory
// bound; growing drops what it held. Keys of a record must be forgotten whenever its image
// changes, and everything when the records may have changed otherwise.
class TIndexProbeCache {
 public:
  explicit TIndexProbeCache(size_t key_size);

  // Makes room for a table of `record_count` records (within the bound), dropping all keys
  // when it grows.
  void Reserve(int32_t record_count);
  // Whether every record of a table of `record_count` records has a slot of its own.
  bool HoldsAll(int32_t record_count) const {
    return tags_.size() >= static_cast<size_t>(std::max(record_count, 0));
  }
  // Drops every key and gives the records of `order` the slots in that order. Their keys are
  // then written to ArrangedKey and count from Settle on, so that a filling cut short leaves
  // no key half made.
  void Arrange(const std::vector<int32_t>& order);
  // Where the key of an arranged record goes, or nullptr for a record `order` did not name.
  uint8_t* ArrangedKey(int32_t record) const {
    const int32_t slot = SlotOf(record);
    return slot < 0 ? nullptr : Key(slot);
  }
  // Starts fetching the memory ArrangedKey(record) will be written to.
  void PrefetchArranged(int32_t record) const {
    const int32_t slot = SlotOf(record);
    if (slot < 0) return;
    const uint8_t* key = Key(slot);
    __builtin_prefetch(key, 1);
    __builtin_prefetch(key + key_size_ - 1, 1);
  }
  // Makes the keys of the records of `order` below `record_count` count as cached.
  void Settle(const std::vector<int32_t>& order, int32_t record_count);
  // The cached key of `record`, or nullptr.
  const uint8_t* Find(int32_t record) const {
    const int32_t slot = SlotOf(record);
    return slot >= 0 && tags_[static_cast<size_t>(slot)] == record ? Key(slot) : nullptr;
  }
  // The cached key of `record`, which stands at `position` of the order last arranged: while
  // that position's slot still holds the record, its key is found without the record's slot.
  const uint8_t* FindAt(int32_t record, int32_t position) const {
    const size_t slot = static_cast<size_t>(position);
    return position >= 0 && slot < tags_.size() && tags_[slot] == record
               ? Key(static_cast<int32_t>(slot))
               : Find(record);
  }
  // The buffer that will hold the key of `record` (fill it at once). Needs Reserve first.
  uint8_t* Claim(int32_t record);
  void Forget(int32_t record);
  // Drops every key.
  void ForgetAll();
  // Starts fetching the key of `record` into the processor's cache ahead of its use.
  void Prefetch(int32_t record) const {
    const int32_t slot = SlotOf(record);
    if (slot < 0) return;
    const uint8_t* key = Key(slot);
    for (size_t line = 0; line < key_size_; line += 64) __builtin_prefetch(key + line);
  }
  // The same for the record at `position` of the order last arranged (see FindAt), without
  // waiting for the record's number or slot.
  void PrefetchAt(int32_t position) const {
    const size_t slot = static_cast<size_t>(position);
    if (position < 0 || slot >= tags_.size()) return;
    __builtin_prefetch(&tags_[slot]);
    const uint8_t* key = Key(position);
    for (size_t line = 0; line < key_size_; line += 64) __builtin_prefetch(key + line);
  }

 private:
  int32_t SlotOf(int32_t record) const {
    return record >= 0 && static_cast<size_t>(record) < slot_of_.size()
               ? slot_of_[static_cast<size_t>(record)]
               : -1;
  }
  uint8_t* Key(int32_t slot) const { return keys_.get() + static_cast<size_t>(slot) * key_size_; }

  size_t key_size_;
  std::vector<int32_t> slot_of_;  // by record number: its slot, or -1
  std::vector<int32_t> tags_;     // by slot: the record whose key it holds, or -1
  size_t next_ = 0;               // slots from here on were never given out
  // Not cleared: a slot's bytes are read only after Claim filled them, so the memory of
  // slots never used is never touched.
  std::unique_ptr<uint8_t[]> keys_;
};

}  // namespace hintarium::edb
