/*
 * Applies random sets, inserts and erases to both a PageCounts and a plain vector. It then checks
 * every page's count, its Before total, and that Locate finds the page's first and last entries.
 */
#include "mti/index_page_counts.h"

#include <gtest/gtest.h>

#include <random>

namespace hintarium::mti {
namespace {

// Positions and lookups agree with adding up a plain list, across group boundaries.
TEST(PageCounts, AgreesWithPlainSums) {
  std::mt19937 rng(3);
  PageCounts counts;
  std::vector<int32_t> plain;
  counts.Assign(1, 0);
  plain.assign(1, 0);
  for (int step = 0; step < 3000; ++step) {
    // Inserting at k + 1, and erasing only while more than one page is left, keeps the list
    // non-empty, so the modulo never divides by zero.
    size_t k = rng() % plain.size();
    int32_t v = 1 + int32_t(rng() % 250);
    switch (rng() % 4) {  // inserts twice as likely as erases
      case 0:
        counts.Set(k, v);
        plain[k] = v;
        break;
      case 1:
      case 2:
        counts.Insert(k + 1, v);
        plain.insert(plain.begin() + std::ptrdiff_t(k) + 1, v);
        break;
      default:
        if (plain.size() > 1) {
          counts.Erase(k);
          plain.erase(plain.begin() + std::ptrdiff_t(k));
        }
    }
  }
  ASSERT_EQ(counts.size(), plain.size());
  // About half of the 3000 steps insert and a quarter erase, so the list grows well past 200
  // pages, across several 64-page group boundaries.
  ASSERT_GT(plain.size(), 200u);
  int64_t before = 0;
  for (size_t k = 0; k < plain.size(); ++k) {
    ASSERT_EQ(counts[k], plain[k]);
    ASSERT_EQ(counts.Before(k), before);
    // Positions 1 and plain[k] are the first and last entry of page k, where Locate must not slip
    // into a neighbouring page.
    for (int32_t pos : {1, plain[k]}) {
      int32_t page, at;
      counts.Locate(before + pos, &page, &at);
      ASSERT_EQ(page, int32_t(k));
      ASSERT_EQ(at, pos);
    }
    before += plain[k];
  }
}

}  // namespace
}  // namespace hintarium::mti
