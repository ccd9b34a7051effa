/*
 * Checks that TransferPass visits every record once in table order, starting from the first even
 * when the table stands at its last record. It also checks the exact sequence of progress bar
 * calls for full and minus-one maxima, including on empty tables. It then checks that IsLater is
 * strict to the millisecond.
 */
#include "update/transfer_pass.h"

#include <gtest/gtest.h>

#include "data/memory_dataset.h"
#include "update/fake_update_run_ui.h"
#include "update/later_date.h"

namespace hintarium {
namespace {

struct PassCase {
  int records;
  PassMaximum maximum;
  std::vector<std::string> calls;
};

class TransferPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(TransferPassTest, HandlesEveryRecordOnceWithTheBar) {
  const PassCase& c = GetParam();
  MemoryDataset table({{"Titel", FieldKind::String}});
  for (int i = 0; i < c.records; ++i) table.AddRecord({Value::Text("T" + std::to_string(i))});
  table.Open();
  table.Last();  // the pass starts at the first record wherever the table stands
  RecordingProgressBar progress;
  std::vector<std::string> seen;
  TransferPass(table, progress, c.maximum,
               [&] { seen.push_back(table.FieldByName("Titel").AsString()); });
  ASSERT_EQ(seen.size(), static_cast<size_t>(c.records));
  for (int i = 0; i < c.records; ++i)
    EXPECT_EQ(seen[static_cast<size_t>(i)], "T" + std::to_string(i));
  // Example: with 3 records and the minus-one maximum, the bar gets max 2, then positions 0, 1 and
  // 2, and finally 2 again.
  EXPECT_EQ(progress.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferPassTest,
    ::testing::Values(PassCase{3,
                               PassMaximum::kRecordCount,
                               {"min 0", "max 3", "pos 0", "pos 1", "pos 2", "pos 3"}},
                      PassCase{3,
                               PassMaximum::kRecordCountMinusOne,
                               {"min 0", "max 2", "pos 0", "pos 1", "pos 2", "pos 2"}},
                      PassCase{0, PassMaximum::kRecordCount, {"min 0", "max 0", "pos 0"}},
                      // An empty table gives no range below the minimum.
                      PassCase{0, PassMaximum::kRecordCountMinusOne, {"min 0", "max 0", "pos 0"}}));

// A day is 86,400,000 ms, so a 2 ms step counts as later, while a 0.3 ms difference below one
// millisecond does not. 0.001 of a day is 86.4 s, which is later than 0.
TEST(IsLaterTest, StrictAtTheMillisecond) {
  EXPECT_TRUE(IsLater(39000.5, 39000.25));
  EXPECT_FALSE(IsLater(39000.5, 39000.5));
  EXPECT_FALSE(IsLater(39000.25, 39000.5));
  EXPECT_TRUE(IsLater(39000.0 + 2.0 / 86400000, 39000.0));
  // A date that went through its text form (millisecond steps) equals the date it came from.
  EXPECT_FALSE(IsLater(39000.0 + 0.3 / 86400000, 39000.0));
  EXPECT_TRUE(IsLater(0.001, 0));
  EXPECT_FALSE(IsLater(0, 0));
}

}  // namespace
}  // namespace hintarium
