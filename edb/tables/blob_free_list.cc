/*
 * Hands out free block runs for a value and takes freed runs back, both at the end of the vector.
 * The most recently released runs are reused first, and only a leftover need grows the file.
 */
#include "edb/tables/blob_free_list.h"

namespace hintarium::edb {

std::vector<TBlobPart> TaaBLOBPartsArray::Allocate(int32_t need, int32_t& block_count) {
  std::vector<TBlobPart> taken;
  while (need > 0 && !parts_.empty()) {
    TBlobPart& last = parts_.back();
    if (last.BlockCount <= need) {
      taken.push_back(last);
      need -= last.BlockCount;
      parts_.pop_back();
    } else {
      // Splitting takes the run's first need blocks and shrinks the run in place, so it stays
      // last.
      taken.push_back({last.FirstBlock, need});
      last.FirstBlock += need;
      last.BlockCount -= need;
      need = 0;
    }
  }
  if (need > 0) {
    if (static_cast<int64_t>(block_count) + need > INT32_MAX) {
      throw Exception("TEasyDataManager.aaWriteBLOBValue - blob file is full.");
    }
    taken.push_back({block_count, need});
    block_count += need;
  }
  return taken;
}

void TaaBLOBPartsArray::Release(const std::vector<TBlobPart>& runs) {
  parts_.insert(parts_.end(), runs.begin(), runs.end());
}

}  // namespace hintarium::edb
