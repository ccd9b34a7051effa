// The full-text index of the bases: six generated bases of 100,000 records each (two of .mti
// tables, four encrypted "hintarium.edb" with compressed memos), texts of 300-2,000 bytes.
// Building the index is set beside reading every record of the bases through the engines
// (the reading bound), a refresh after one base changed beside reading that base alone, and
// 1,000 searches of one and two title words (first 100 hits by rank) give p50 and p99.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/bench_records.h"
#include "bench/generated_bases.h"
#include "platform/scratch_folder.h"
#include "search/base_index.h"
#include "search/open_tables.h"

namespace hintarium::bench {
namespace {

using search::IndexedBase;

constexpr int kRecordsPerBase = 100000;
constexpr char kPassword[] = "bench-bases";
constexpr int kSearches = 1000;

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// The six bases, written once by a child process, so that this one stays small.
const std::vector<IndexedBase>& Bases() {
  static const std::vector<IndexedBase> bases = [] {
    std::vector<IndexedBase> list;
    for (BaseVersion version : {BaseVersion::k2001, BaseVersion::k2002v2, BaseVersion::k2003,
                                BaseVersion::k2004, BaseVersion::k2005, BaseVersion::k2006}) {
      list.push_back(
          search::InstalledBaseAt(version, Dir() / (std::string(ToolNameOf(version)) + "/")));
    }
    pid_t child = fork();
    if (child == 0) {
      uint32_t seed = 2006;
      for (const IndexedBase& base : list) {
        std::mt19937 rng(seed++);
        if (base.storage == BaseStorage::kMti)
          WriteMtiBase(base, kRecordsPerBase, rng);
        else
          WriteEdbBase(base, kPassword, kRecordsPerBase, rng);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("writing the bases failed");
    return list;
  }();
  return bases;
}

// Every record's title and text, read through the engines.
int64_t ReadBase(const IndexedBase& base) {
  std::unique_ptr<search::OpenTables> tables = base.storage == BaseStorage::kMti
                                                   ? search::OpenMtiTables(base)
                                                   : search::OpenEdbTables(base, kPassword);
  int64_t bytes = 0;
  for (size_t i = 0; i < base.tables.size(); ++i) {
    Dataset& table = tables->Table(i);
    Field& title = table.FieldByName("Titel");
    Field& text = table.FieldByName("Text");
    for (table.First(); !table.Eof(); table.Next())
      bytes += title.AsString().size() + text.AsString().size();
  }
  return bytes;
}

std::string IndexFile() { return Dir() / "cache/bases.sqlite"; }

void BM_ReadAllBases(benchmark::State& state) {
  Bases();
  for (auto _ : state) {
    int64_t bytes = 0;
    for (const IndexedBase& base : Bases()) bytes += ReadBase(base);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_BuildIndex(benchmark::State& state) {
  Bases();
  PeakGrowth peak;
  for (auto _ : state) {
    std::filesystem::remove_all(Dir() / "cache");
    search::BaseIndex index(IndexFile());
    search::RefreshReport report = index.Refresh(Bases(), kPassword, nullptr);
    if (report.read.size() != Bases().size()) state.SkipWithError("a base was not read");
  }
  state.counters["peak_bytes"] = double(peak.Bytes());
}

const IndexedBase& ChangedBase() { return Bases()[3]; }  // 2004

void BM_ReadChangedBase(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadBase(ChangedBase()));
}

void BM_RefreshOneBase(benchmark::State& state) {
  std::mt19937 rng(7);
  AppendEdbCheat(ChangedBase(), kPassword, MakeGeneratedRecord(rng, false));
  for (auto _ : state) {
    search::BaseIndex index(IndexFile());
    search::RefreshReport report = index.Refresh(Bases(), kPassword, nullptr);
    if (report.read != std::vector<std::string>{"2004"})
      state.SkipWithError("not only the changed base was read");
  }
}

// 1,000 queries of one or two words from titles of the bases, drawn at random.
std::vector<std::string> Queries() {
  std::mt19937 rng(1000);
  std::vector<std::string> queries;
  for (int i = 0; i < kSearches; ++i) {
    GeneratedRecord r = MakeGeneratedRecord(rng, false);
    std::vector<std::string> words;
    for (size_t start = 0; start <= r.title.size();) {
      size_t end = std::min(r.title.find(' ', start), r.title.size());
      words.push_back(r.title.substr(start, end - start));
      start = end + 1;
    }
    std::string query = words[rng() % words.size()];
    if (i % 2 == 1) query += " " + words[rng() % words.size()];
    queries.push_back(query);
  }
  return queries;
}

void BM_Search(benchmark::State& state) {
  search::BaseIndex index(IndexFile());
  std::vector<std::string> queries = Queries();
  std::vector<double> ms;
  int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& query : queries) {
      auto start = std::chrono::steady_clock::now();
      hits += static_cast<int64_t>(index.Search(query, {}, 100).size());
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["hits_per_search"] = double(hits) / double(ms.size());
}

BENCHMARK(BM_ReadAllBases)
    ->Name("search/Build/Read")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BuildIndex)
    ->Name("search/Build/Index")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadChangedBase)
    ->Name("search/Refresh/Read")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RefreshOneBase)
    ->Name("search/Refresh/Index")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Search)
    ->Name("search/Query/Index")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
