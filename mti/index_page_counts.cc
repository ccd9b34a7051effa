/*
 * Keeps the entry count of each page together with the sum of each run of 64 pages, so Before and
 * Locate skip whole groups and add single pages only inside one group. Set adjusts its group by
 * the difference. Assign, Insert and Erase shift later pages between groups, so they recompute
 * every group from the changed one to the end.
 */
#include "mti/index_page_counts.h"

namespace hintarium::mti {

void PageCounts::Assign(size_t n, int32_t value) {
  counts_.assign(n, value);
  RebuildFrom(0);
}

void PageCounts::Clear() {
  counts_.clear();
  groups_.clear();
}

void PageCounts::Set(size_t k, int32_t value) {
  // Adding the difference keeps the group sum right without a rescan; k must be below size().
  groups_[k / kGroup] += int64_t(value) - counts_[k];
  counts_[k] = value;
}

void PageCounts::Insert(size_t k, int32_t value) {
  counts_.insert(counts_.begin() + std::ptrdiff_t(k), value);
  RebuildFrom(k);
}

void PageCounts::Erase(size_t k) {
  counts_.erase(counts_.begin() + std::ptrdiff_t(k));
  RebuildFrom(k);
}

void PageCounts::RebuildFrom(size_t k) {
  size_t first = k / kGroup;
  // Resizing first lets an insert create a new last group and an erase drop an empty one. For
  // example, 129 pages need 3 groups.
  groups_.resize((counts_.size() + kGroup - 1) / kGroup);
  for (size_t g = first; g < groups_.size(); ++g) {
    int64_t sum = 0;
    for (size_t i = g * kGroup; i < counts_.size() && i < (g + 1) * kGroup; ++i) sum += counts_[i];
    groups_[g] = sum;
  }
}

int64_t PageCounts::Before(size_t k) const {
  int64_t sum = 0;
  size_t g = 0;
  // Example: k = 130 adds groups 0 and 1 (pages 0 to 127), then pages 128 and 129 one by one.
  for (; (g + 1) * kGroup <= k; ++g) sum += groups_[g];
  for (size_t i = g * kGroup; i < k; ++i) sum += counts_[i];
  return sum;
}

void PageCounts::Locate(int64_t ordinal, int32_t* page, int32_t* pos) const {
  // The last group is never skipped, so an ordinal past the total ends on the last page with a
  // position beyond its count.
  size_t g = 0;
  while (g + 1 < groups_.size() && ordinal > groups_[g]) ordinal -= groups_[g++];
  // Example with counts 3 and 5: ordinal 4 exceeds 3 and leaves 1 on page 1, giving page 1,
  // position 1.
  size_t k = g * kGroup;
  while (k + 1 < counts_.size() && ordinal > counts_[k]) ordinal -= counts_[k++];
  *page = int32_t(k);
  *pos = int32_t(ordinal);
}

}  // namespace hintarium::mti
