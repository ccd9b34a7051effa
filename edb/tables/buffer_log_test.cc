/*
 * Checks TaaBufferLogArray: a later image for the same record index replaces the earlier one in
 * lookups, and NeedsFlush fires on the oldest entry's age, on logged bytes measured against
 * available memory, or on the number of additions.
 */
#include "edb/tables/buffer_log.h"

#include <gtest/gtest.h>

namespace hintarium::edb {
namespace {

TEST(BufferLog, FlushConditionAndNewestImage) {
  TaaBufferLogArray log(nullptr, 0, 4, nullptr, 512);
  EXPECT_FALSE(log.NeedsFlush(5000, 1 << 30));  // empty never flushes
  const uint8_t first[4] = {1, 1, 1, 1}, second[4] = {2, 2, 2, 2};
  log.AddRecord(3, first, 1000);
  log.AddRecord(3, second, 1500);
  EXPECT_EQ(log.FindRecord(3)[0], 2);
  EXPECT_EQ(log.FindRecord(4), nullptr);

  EXPECT_FALSE(log.NeedsFlush(2000, 1 << 30));  // oldest is exactly 1000 ms old
  EXPECT_TRUE(log.NeedsFlush(2001, 1 << 30));
  EXPECT_TRUE(log.NeedsFlush(1000, 8 * 20 - 20));  // 8 bytes >= 140 / 20 + 1
  EXPECT_FALSE(log.NeedsFlush(1000, 8 * 20));

  TaaBufferLogArray many(nullptr, 0, 1, nullptr, 512);
  const uint8_t byte = 0;
  for (int i = 0; i < 9999; ++i) many.AddRecord(i, &byte, 0);
  EXPECT_FALSE(many.NeedsFlush(0, uint64_t{1} << 40));
  // The 10000th addition tips the count even though it reuses index 0, so repeated additions count
  // as entries too.
  many.AddRecord(0, &byte, 0);
  EXPECT_TRUE(many.NeedsFlush(0, uint64_t{1} << 40));
}

}  // namespace
}  // namespace hintarium::edb
