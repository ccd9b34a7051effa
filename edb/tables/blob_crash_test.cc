// Writers of memos killed at seeded moments leave blob structures that name no block twice,
// whose values read back whole, and index arrays in key order.
#include <gtest/gtest.h>

#include <random>

#include "edb/tables/blob_storage.h"
#include "edb/tables/index_list.h"
#include "edb/tables/kill_round_test_util.h"
#include "edb/tables/system_info.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

constexpr int32_t kMemo = 1;

// A memo that tells its own length and filler, so a read-back can be judged alone.
std::string Memo(unsigned n) {
  const std::string head = std::to_string(600 + n % 1500) + ":";
  return head + std::string(600 + n % 1500 - head.size(), static_cast<char>('a' + n % 26));
}

// The table stays below ~40 records so that its blob-header file is rewritten in one page:
// a kill can cut a rewrite of several pages in the middle (the kernel stops copying at a
// page boundary), which leaves that file undecodable — the table then refuses to open with
// its blob-header message and has to be rebuilt, which is not what this test is about.
// Each memo write first writes out what the log holds, so after the first few changes the
// files have surely been written.
[[noreturn]] void EditForever(TEasyDatabaseManager& database, unsigned seed,
                              WriterProgress& progress) {
  SetAvailableMemorySourceForTesting([] { return uint64_t{20 * 4000}; });
  std::mt19937 random(seed);
  TTableAccess table(database, "t", Client("pw", true));
  TBlobStorage& blobs = BlobStorageOf(table.Manager());
  for (;;) {
    const unsigned n = static_cast<unsigned>(random());
    const int32_t count = table.RecordCount();
    if (count > 0 && n % 3 == 0) {
      blobs.WriteBLOBValue(Memo(n), kMemo, static_cast<int32_t>(n / 3 % count));  // replace
    } else if (count > 5 && (n % 7 == 1 || count > 40)) {
      blobs.DeleteRecord(static_cast<int32_t>(n % count));
      table.Manager().aaDeleteRecord(0, static_cast<int32_t>(n % count));
    } else {
      table.Manager().Blobs()->AddRecord();
      table.Append({{"Titel", Value::Text(std::to_string(n % 1000))}});
      blobs.WriteBLOBValue(Memo(n), kMemo, table.RecordCount() - 1);
    }
    progress.Done();
  }
}

bool WholeMemo(const std::string& value) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const std::string tail = value.substr(colon + 1);
  return std::to_string(value.size()) == value.substr(0, colon) && !tail.empty() &&
         tail.find_first_not_of(tail[0]) == std::string::npos;
}

TEST(BlobCrash, KilledEditorsLeaveNoBlockNamedTwice) {
  ScratchDatabase db;
  TTableSchema schema =
      Schema("t", {Field("Titel", eftString, 20), Field("Text", eftMemo)}, true, "pw");
  schema.BLOBCompression = 1;
  schema.Indexes = {{"ByTitle", "Titel", "", "", 0}};
  CreateTables(db.Manager(), {schema});
  const CrashSeed seed;
  for (int round = 0; round < 40; ++round) {
    KillRound kill(seed, round, 5, 800);
    ASSERT_TRUE(kill.Run([&](WriterProgress& progress) {
      EditForever(db.Manager(), kill.writer_seed(), progress);
    }));
    auto check = [&] {
      TTableAccess table(db.Manager(), "t", Client("pw", true));
      TBlobStorage& blobs = BlobStorageOf(table.Manager());
      std::vector<std::string> faults = blobs.Check();
      EXPECT_TRUE(faults.empty()) << faults.front();
      faults = IndexListOf(table.Manager()).Check();
      EXPECT_TRUE(faults.empty()) << faults.front();
      for (int32_t r = 0; r < table.RecordCount(); ++r) {
        std::string memo;
        blobs.ReadBLOBValue(memo, kMemo, r);
        if (!memo.empty()) {
          ASSERT_TRUE(WholeMemo(memo)) << "record " << r;
        }
      }
    };
    ASSERT_TRUE(kill.Check(check));
  }
}

}  // namespace
}  // namespace hintarium::edb
