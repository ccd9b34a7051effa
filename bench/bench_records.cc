/*
 * Makes the benchmarks' synthetic table and measures their memory: ScaledRecordCount picks how
 * many records, MakeRecords fills them from a fixed-seed generator, and a PeakGrowth made just
 * before the measured work reports through Bytes how far the peak rose.
 */
#include "bench/bench_records.h"

#include <malloc.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <string>

namespace hintarium::bench {

int ScaledRecordCount(int usual) {
  const char* set = getenv("HINTARIUM_BENCH_RECORDS");
  // atoi gives 0 for non-numeric text, so an unset, empty, zero, negative or malformed value falls
  // back to usual.
  int n = set ? atoi(set) : 0;
  return n > 0 ? n : usual;
}

std::vector<BenchRecord> MakeRecords(int count) {
  static const char* kWords[] = {"Shadow",  "Rally",  "Dragon", "Quest", "Legends", "Night",
                                 "Storm",   "Pirate", "Galaxy", "Racer", "Tactics", "Empire",
                                 "Kingdom", "Ninja",  "Rider",  "Arena"};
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
    // Words fill the 20-80 character title past its length, then it is cut so the index suffix
    // ends exactly at length; e.g. length 20 and i = 5 keep 17 word characters plus " #5".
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

namespace {

// A figure of /proc/self/status in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace

PeakGrowth::PeakGrowth() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
  before_ = StatusBytes("VmRSS");
}

int64_t PeakGrowth::Bytes() const { return StatusBytes("VmHWM") - before_; }

}  // namespace hintarium::bench
