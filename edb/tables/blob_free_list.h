#pragma once

#include <cstdint>
#include <vector>

#include "edb/tables/blob_format.h"

namespace hintarium::edb {

// The free block runs of a .bdf file (TaaBLOBPartsArray). Runs are taken from the end of the
// list backwards and freed runs are appended, so recently freed blocks are reused first.
class TaaBLOBPartsArray {
 public:
  TaaBLOBPartsArray() = default;
  explicit TaaBLOBPartsArray(std::vector<TBlobPart> parts) : parts_(std::move(parts)) {}

  // Runs for `need` blocks: whole free runs that fit the remaining need, the first blocks of
  // a larger one (which stays free, moved up), and when the list runs dry one run at the
  // end of the file (`block_count` grows by its size). The runs in the order taken.
  std::vector<TBlobPart> Allocate(int32_t need, int32_t& block_count);
  // Appends the runs to the end of the list.
  void Release(const std::vector<TBlobPart>& runs);
  void Clear() { parts_.clear(); }

  const std::vector<TBlobPart>& Parts() const { return parts_; }
  int32_t Count() const { return static_cast<int32_t>(parts_.size()); }

 private:
  std::vector<TBlobPart> parts_;
};

}  // namespace hintarium::edb
