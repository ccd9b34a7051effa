#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hintarium::mti {

// The entry count of every data page in directory order, with running totals per group of pages
// so that the ordinal position of an entry and the entry at an ordinal position are found
// without adding up every page.
class PageCounts {
 public:
  size_t size() const { return counts_.size(); }
  int32_t operator[](size_t k) const { return counts_[k]; }
  void Assign(size_t n, int32_t value);
  void Clear();
  void Set(size_t k, int32_t value);
  void Insert(size_t k, int32_t value);
  void Erase(size_t k);
  // Entries on the pages before page k.
  int64_t Before(size_t k) const;
  // The page and 1-based position of the entry at 1-based `ordinal` (1 .. total).
  void Locate(int64_t ordinal, int32_t* page, int32_t* pos) const;

 private:
  static constexpr size_t kGroup = 64;
  void RebuildFrom(size_t k);

  std::vector<int32_t> counts_;
  std::vector<int64_t>
      groups_;  // groups_[g]: sum of counts_[g * kGroup .. g * kGroup + kGroup - 1]
};

}  // namespace hintarium::mti
