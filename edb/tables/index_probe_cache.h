#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium {

// Packed keys of recently probed records of one index, direct-mapped by record number. The
// binary searches of appends and updates probe the same records near the top of the search
// again and again; with the cache they need not be read and decrypted each time. Keys of a
// record must be forgotten whenever its image changes.
class TIndexProbeCache {
 public:
  explicit TIndexProbeCache(size_t key_size);

  // The cached key of `record`, or nullptr.
  const uint8_t* Find(int32_t record) const;
  // The buffer that will hold the key of `record` (fill it at once).
  uint8_t* Claim(int32_t record);
  void Forget(int32_t record);

 private:
  size_t Index(int32_t record) const { return static_cast<size_t>(record) % tags_.size(); }

  size_t key_size_;
  std::vector<int32_t> tags_;  // record number held by each slot, -1 for none
  std::vector<uint8_t> keys_;
};

}  // namespace hintarium
