#include "edb/tables/index_probe_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hintarium::edb {
namespace {

constexpr size_t kKeySize = 8;

void Fill(uint8_t* key, int32_t record) { std::memset(key, record + 1, kKeySize); }

// The key found for `record` is its own, whatever position it was asked at.
void ExpectOwnKey(const TIndexProbeCache& cache, int32_t record, int32_t position) {
  const uint8_t* key = cache.FindAt(record, position);
  ASSERT_NE(key, nullptr) << "record " << record << " at " << position;
  EXPECT_EQ(key[0], record + 1) << "record " << record << " at " << position;
  EXPECT_EQ(key, cache.Find(record));
}

// Searches ask for keys by position in the index's array; once the array moved on from the
// order the cache was arranged in (appends, deletes), a position's slot belongs to another
// record and the key must come from the record's own slot, or be missing.
TEST(IndexProbeCache, KeysByPositionStayTheRecordsOwnAfterTheArrayMoves) {
  TIndexProbeCache cache(kKeySize);
  cache.Reserve(6);
  std::vector<int32_t> order = {4, 2, 0, 5, 1, 3};
  cache.Arrange(order);
  for (int32_t record : order) Fill(cache.ArrangedKey(record), record);
  cache.Settle(order, 6);
  for (size_t at = 0; at < order.size(); ++at)
    ExpectOwnKey(cache, order[at], static_cast<int32_t>(at));

  // A record inserted at the front shifts every position by one.
  Fill(cache.Claim(6), 6);
  order.insert(order.begin(), 6);
  for (size_t at = 0; at < order.size(); ++at)
    ExpectOwnKey(cache, order[at], static_cast<int32_t>(at));

  // A changed record is forgotten and read again into its old slot; a stale position finds
  // nothing of another record.
  cache.Forget(5);
  EXPECT_EQ(cache.FindAt(5, 4), nullptr);
  EXPECT_EQ(cache.FindAt(5, 3), nullptr) << "the slot arranged for record 5";
  Fill(cache.Claim(5), 5);
  ExpectOwnKey(cache, 5, 0);
  ExpectOwnKey(cache, 5, 99);
  ExpectOwnKey(cache, 5, -1);
}

}  // namespace
}  // namespace hintarium::edb
