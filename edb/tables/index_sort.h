#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hintarium::edb {

// Sorts record numbers by `compare` (negative, 0, positive for two record numbers) with the
// index build's quicksort: the middle entry is the pivot, the scans move inward while entries
// are smaller (left) or greater (right) than it, unequal pairs are swapped, and both halves
// are sorted the same way (the smaller one first, so the depth stays logarithmic).
// `progress`, when set, is told the right end of each sorted range in percent of the array
// (only when that figure has grown). Raises "TEasyDataManager.BuildIndex - Sorting error" if
// a partition would leave the whole range on one side.
void QuickSortIndex(std::vector<int32_t>& entries,
                    const std::function<int(int32_t, int32_t)>& compare,
                    const std::function<void(int)>& progress = {});

}  // namespace hintarium::edb
