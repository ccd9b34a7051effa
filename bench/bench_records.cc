#include "bench/bench_records.h"

#include <sys/resource.h>

#include <random>

namespace hintarium::bench {

std::vector<BenchRecord> MakeRecords(int count) {
  static const char* kWords[] = {"Shadow", "Rally", "Dragon", "Quest", "Legends", "Night", "Storm", "Pirate",
                                 "Galaxy", "Racer", "Tactics", "Empire", "Kingdom", "Ninja", "Rider", "Arena"};
  std::mt19937 rng(20060901);
  std::vector<BenchRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    BenchRecord r;
    r.id = i + 1;
    size_t length = 20 + rng() % 61;
    while (r.title.size() < length) {
      if (!r.title.empty()) r.title += ' ';
      r.title += kWords[rng() % 16];
    }
    std::string suffix = " #" + std::to_string(i);
    r.title.resize(length - suffix.size());
    r.title += suffix;
    size_t memo_length = 300 + rng() % 1701;
    while (r.memo.size() < memo_length) {
      r.memo += "Press ";
      r.memo += kWords[rng() % 16];
      r.memo += " at the title screen.\r\n";
    }
    r.memo.resize(memo_length);
    r.date = 38900 + rng() % 100;
    records.push_back(std::move(r));
  }
  return records;
}

int64_t PeakMemoryBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace hintarium::bench
