#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hintarium::edb {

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
  // The cached key of `record`, or nullptr.
  const uint8_t* Find(int32_t record) const;
  // The buffer that will hold the key of `record` (fill it at once). Needs Reserve first.
  uint8_t* Claim(int32_t record);
  void Forget(int32_t record);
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

}  // namespace hintarium::edb
