// A writer killed at seeded moments leaves a table that opens and whose records read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "edb/tables/kill_round_test_util.h"
#include "edb/tables/system_info.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

// Runs in the child until it is killed: appends, updates and deletes, flushing every few
// changes (a small memory figure makes the log write itself out often, so the first 50
// changes have surely reached the file).
[[noreturn]] void WriteForever(TEasyDatabaseManager& database, unsigned seed,
                               WriterProgress& progress) {
  SetAvailableMemorySourceForTesting([] { return uint64_t{20 * 400}; });
  std::mt19937 random(seed);
  TTableAccess table(database, "t", Client("pw", true));
  for (int64_t i = 0;; ++i) {
    int64_t n = static_cast<int64_t>(random() % 100000);
    std::vector<std::pair<std::string, Value>> values = {
        {"Titel", Value::Text("t" + std::to_string(n))}, {"Zahl", Value::Integer(n)}};
    int32_t count = table.RecordCount();
    if (count > 0 && i % 5 == 0) {
      table.Update(static_cast<int32_t>(random() % count), values);
    } else if (count > 0 && i % 3 == 0) {
      table.Delete(static_cast<int32_t>(random() % count));
    } else {
      table.Append(values);
    }
    progress.Done();
  }
}

TEST(CrashSafety, KilledWritersLeaveReadableTables) {
  ScratchDatabase db;
  CreateTables(
      db.Manager(),
      {Schema("t", {Field("Titel", eftString, 20), Field("Zahl", eftInteger)}, true, "pw")});
  const CrashSeed seed;
  SCOPED_TRACE(seed.Rerun());
  int32_t largest = 0;
  for (int round = 0; round < 100; ++round) {
    KillRound kill(seed, round, 50, 600);
    ASSERT_TRUE(kill.Run([&](WriterProgress& progress) {
      WriteForever(db.Manager(), kill.writer_seed(), progress);
    }));
    auto read_back = [&] {
      TTableAccess table(db.Manager(), "t", Client("pw", true));
      largest = std::max(largest, table.RecordCount());
      for (int32_t r = 0; r < table.RecordCount(); ++r) {
        std::vector<Value> values = table.ReadValues(r);
        ASSERT_EQ(values[0], Value::Text("t" + std::to_string(values[1].AsInteger())))
            << "record " << r;
      }
    };
    ASSERT_TRUE(kill.Check(read_back));
  }
  EXPECT_GT(largest, 10);  // the writers got their changes to the file
  EXPECT_TRUE(CheckTableData(db.Manager(), "t", "pw").empty());
}

}  // namespace
}  // namespace hintarium::edb
