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

// Peak resident memory of this process in bytes.
int64_t PeakMemoryBytes();

}  // namespace hintarium::bench
