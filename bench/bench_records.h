#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::bench {

// One record of the benchmark table: a title of 20-80 characters, a memo of 300-2000 bytes,
// a date and an integer. Titles are unique.
struct BenchRecord {
  int64_t id;
  std::string title;
  std::string memo;
  double date;
};

// The same records every run (a fixed seed).
std::vector<BenchRecord> MakeRecords(int count);

// The table size of the benchmarks the long run scales (insert, exact Locate, the transfer):
// HINTARIUM_BENCH_RECORDS when it is set, else `usual`.
int ScaledRecordCount(int usual);

// The growth of this process's peak resident memory from the moment the object was made
// (freed heap is handed back first), so that a figure holds what the measured work takes
// and not the input made before it.
class PeakGrowth {
 public:
  PeakGrowth();
  int64_t Bytes() const;

 private:
  int64_t before_;
};

}  // namespace hintarium::bench
