#pragma once

#include <vector>

#include "mti/index_directory.h"
#include "mti/random_file.h"

namespace hintarium::mti {

// Small-format directory: the file is a packed array of 8-byte entries {page, first record},
// held whole in memory.
class TIndex2V1 : public TSecondIndex {
 public:
  bool Open(const std::string& path, bool writable) override;
  void Close() override;
  int32_t Count() const override { return int32_t(entries_.size()); }
  DirEntry Get(int32_t k) override;
  void Insert(int32_t k, const DirEntry& entry) override;
  void Remove(int32_t k) override;
  void Update(int32_t k, const DirEntry& entry) override;
  void Reset() override;

 private:
  void WriteFrom(int32_t k);
  void WriteRange(int32_t k, int32_t end);
  void CheckPosition(int32_t k, bool allow_end) const;

  RandomFile file_;
  std::vector<DirEntry> entries_;
};

}  // namespace hintarium::mti
