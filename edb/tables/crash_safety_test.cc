// A writer killed at random moments leaves a table that opens and whose records read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "edb/tables/system_info.h"
#include "edb/tables/table_test_util.h"

namespace hintarium {
namespace {

using namespace table_test;

// Runs in the child until it is killed: appends, updates and deletes, flushing every few
// changes (a small memory figure makes the log write itself out often). A byte goes to
// `progress` after the first 50 changes, so the parent kills a writer that has written.
[[noreturn]] void WriteForever(TEasyDatabaseManager& database, unsigned seed, int progress) {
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
    if (i == 50) {
      char done = 1;
      if (write(progress, &done, 1) != 1) _exit(1);
    }
  }
}

TEST(CrashSafety, KilledWritersLeaveReadableTables) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("t", {Field("Titel", eftString, 20), Field("Zahl", eftInteger)},
                                     true, "pw")});
  std::mt19937 random(7);
  int32_t largest = 0;
  for (int round = 0; round < 100; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteForever(db.Manager(), static_cast<unsigned>(round), progress[1]);
    char done = 0;
    ASSERT_EQ(read(progress[0], &done, 1), 1);
    close(progress[0]);
    close(progress[1]);
    usleep(static_cast<useconds_t>(random() % 30000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    TTableAccess table(db.Manager(), "t", Client("pw", true));
    largest = std::max(largest, table.RecordCount());
    for (int32_t r = 0; r < table.RecordCount(); ++r) {
      std::vector<Value> values = table.ReadValues(r);
      ASSERT_EQ(values[0], Value::Text("t" + std::to_string(values[1].AsInteger())))
          << "round " << round << " record " << r;
    }
  }
  EXPECT_GT(largest, 10);  // the writers got their changes to the file
  EXPECT_TRUE(CheckTableData(db.Manager(), "t", "pw").empty());
}

}  // namespace
}  // namespace hintarium
