#pragma once

#include <cstdint>
#include <string>

#include "mti/random_file.h"

namespace hintarium::mti {

// Reads blob values out of a damaged blob file without trusting its header's free chain: a
// value is taken only when its whole chain is consistent. Opens the file read-only.
class BlobSalvager {
 public:
  // Opens the file; false (with Problem() saying why) when it or its block size is unusable.
  bool Open(const std::string& path);
  const std::string& Problem() const { return problem_; }
  // The block size of the file; 0 when it could not be read.
  int32_t BlockSize() const { return block_size_; }

  // Follows the chain at `first` that record `record` names for field `field`: the first block
  // must be owned by that record and field, every block must link back to the one before, carry
  // the same total length and field, and the used bytes must add up to the total. Returns the
  // empty text and fills `value`, or the reason the value cannot be taken.
  std::string Salvage(int32_t first, int32_t record, int field, std::string* value);

 private:
  struct Header {
    int32_t next, prev, used, owner, total, field;
  };
  bool ValidOffset(int32_t offset) const;
  bool ReadBlock(int32_t offset, Header* h, std::string* data);
  // Salvage's walk; `value` may hold part of the value when it fails.
  std::string Follow(int32_t first, int32_t record, int field, std::string* value);

  RandomFile file_;
  int32_t block_size_ = 0;
  int64_t block_count_ = 0;  // whole blocks in the file, the header block included
  std::string problem_;
};

}  // namespace hintarium::mti
