/*
 * Sorter keeps the array, comparator and progress callback by reference, so all three must outlive
 * Sort. QuickSortIndex builds one Sorter per call and sorts the inclusive range [0, size-1].
 * last_percent_ lives on that object, so reports stay rising across every recursive call.
 */
#include "edb/tables/index_sort.h"

#include <utility>

#include "data/exception.h"

namespace hintarium::edb {

namespace {

class Sorter {
 public:
  Sorter(std::vector<int32_t>& a, const std::function<int(int32_t, int32_t)>& compare,
         const std::function<void(int)>& progress)
      : a_(a), compare_(compare), progress_(progress) {}

  void Sort(int64_t lo, int64_t hi) {
    while (lo < hi) {
      const int32_t pivot = a_[static_cast<size_t>(lo + (hi - lo) / 2)];
      int64_t i = lo;
      int64_t j = hi;
      do {
        while (i < hi && compare_(At(i), pivot) < 0) ++i;
        while (j > lo && compare_(At(j), pivot) > 0) --j;
        if (i <= j) {
          // Equal entries are left in place, but both scans still step past them, so a run of keys
          // equal to the pivot splits near its middle.
          if (i != j && compare_(At(i), At(j)) != 0) std::swap(At(i), At(j));
          ++i;
          --j;
        }
      } while (i <= j);
      if (j >= hi || i <= lo) throw Exception("TEasyDataManager.BuildIndex - Sorting error");
      // [lo, j] and [i, hi]: recurse into the smaller, loop over the larger.
      if (j - lo < hi - i) {
        Sort(lo, j);
        Report(j);
        lo = i;
      } else {
        Sort(i, hi);
        Report(hi);
        hi = j;
      }
    }
    Report(hi);
  }

 private:
  int32_t& At(int64_t i) { return a_[static_cast<size_t>(i)]; }

  void Report(int64_t right) {
    if (!progress_ || a_.empty()) return;
    // For example, right 49 in a 200-entry array gives (50 * 100) / 200 = 25 percent.
    const int percent = static_cast<int>((right + 1) * 100 / static_cast<int64_t>(a_.size()));
    if (percent > last_percent_) {
      last_percent_ = percent;
      progress_(percent);
    }
  }

  std::vector<int32_t>& a_;
  const std::function<int(int32_t, int32_t)>& compare_;
  const std::function<void(int)>& progress_;
  int last_percent_ = -1;
};

}  // namespace

void QuickSortIndex(std::vector<int32_t>& entries,
                    const std::function<int(int32_t, int32_t)>& compare,
                    const std::function<void(int)>& progress) {
  // An empty or one-entry array returns here, so no progress is reported for it.
  if (entries.size() < 2) return;
  Sorter(entries, compare, progress).Sort(0, static_cast<int64_t>(entries.size()) - 1);
}

}  // namespace hintarium::edb
