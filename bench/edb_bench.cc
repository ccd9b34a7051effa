// The .edb table engine beside SQLite on the same 100,000 records: appending to an encrypted
// table with compressed memos and a title index, reading records by physical number,
// reopening, rebuilding the title index.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "bench/bench_records.h"
#include "bench/encrypted_edb_table.h"
#include "bench/sqlite_table.h"
#include "edb/tables/index_list.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {

using edb::IndexListOf;
using edb::TTableAccess;

namespace {

// Size of every table in this file; RandomNumbers draws record numbers below it.
const int kRecordCount = ScaledRecordCount(100000);

// Built on the first call and shared by every benchmark here; the benchmarks call it before their
// timed loop so generating the records is never timed.
const std::vector<BenchRecord>& Records() {
  static const std::vector<BenchRecord> records = MakeRecords(kRecordCount);
  return records;
}

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// WriteEdbBenchTable removes the file first, so each call builds a fresh table from empty instead
// of adding to an old one.
void AppendAll(const std::string& file) { WriteEdbBenchTable(file, Records()); }

// The table the read benchmarks share, written once.
const std::string& ReadTable() {
  // The lambda runs once per process: the first caller pays for writing the file, which is why the
  // reopen benchmarks call ReadTable() before their loop.
  static const std::string file = [] {
    std::string f = Dir() / "read.edb";
    AppendAll(f);
    return f;
  }();
  return file;
}

// Same records and same cache size as the .edb table, so both engines read equal data.
const std::string& ReadSqlite() {
  static const std::string file = [] {
    std::string f = Dir() / "read.sqlite";
    SqliteTable(f, kEdbCacheBytes).InsertAll(Records());
    return f;
  }();
  return file;
}

// Seed 7 gives the same sequence on every call, so the .edb and SQLite reads visit the same
// records in the same order; numbers can repeat and lie in 0 .. kRecordCount - 1, e.g. 0 .. 99,999
// for 100,000 records.
std::vector<int32_t> RandomNumbers() {
  std::mt19937 rng(7);
  std::vector<int32_t> numbers(kRecordCount);
  for (int32_t& n : numbers) n = static_cast<int32_t>(rng() % kRecordCount);
  return numbers;
}

void BM_AppendEdb(benchmark::State& state) {
  Records();
  PeakGrowth peak;
  // Each iteration rewrites append.edb from empty, as AppendAll removes it first.
  for (auto _ : state) AppendAll(Dir() / "append.edb");
  state.counters["peak_bytes"] = double(peak.Bytes());
}

void BM_AppendSqlite(benchmark::State& state) {
  Records();
  for (auto _ : state) {
    std::string f = Dir() / "append.sqlite";
    // Removes the database with its write-ahead log and shared-memory files so each iteration
    // inserts into a new database.
    std::filesystem::remove(f);
    std::filesystem::remove(f + "-wal");
    std::filesystem::remove(f + "-shm");
    SqliteTable(f, kEdbCacheBytes).InsertAll(Records());
  }
}

void BM_ReadRandomEdb(benchmark::State& state) {
  EdbBenchDatabase db(ReadTable());
  TTableAccess table(db.Manager(), kEdbTable, EdbBenchClient());
  std::vector<int32_t> numbers = RandomNumbers();
  for (auto _ : state) {
    // Reads are by physical record number, starting at 0.
    for (int32_t n : numbers) benchmark::DoNotOptimize(table.ReadValues(n));
  }
}

void BM_ReadRandomSqlite(benchmark::State& state) {
  SqliteTable table(ReadSqlite(), kEdbCacheBytes);
  std::vector<int32_t> numbers = RandomNumbers();
  for (auto _ : state) {
    // Shifted by one to match the .edb numbers: record number 0 reads id 1.
    for (int32_t n : numbers) benchmark::DoNotOptimize(table.ReadById(n + 1));
  }
}

void BM_ReopenEdb(benchmark::State& state) {
  ReadTable();
  // Each iteration opens the database and table and drops them at the end of the loop body, so
  // both opening and closing are timed.
  for (auto _ : state) {
    EdbBenchDatabase db(ReadTable());
    TTableAccess table(db.Manager(), kEdbTable, EdbBenchClient());
    benchmark::DoNotOptimize(table.RecordCount());
  }
}

void BM_ReopenSqlite(benchmark::State& state) {
  ReadSqlite();
  for (auto _ : state) {
    SqliteTable table(ReadSqlite(), kEdbCacheBytes);
    // One read so each iteration also does some work on the opened table.
    benchmark::DoNotOptimize(table.ReadById(1));
  }
}

void BM_RebuildIndexEdb(benchmark::State& state) {
  EdbBenchDatabase db(ReadTable());
  TTableAccess table(db.Manager(), kEdbTable, EdbBenchClient());
  // The database and table are opened once outside the loop; only rebuilding every index of the
  // table's manager is timed.
  for (auto _ : state) IndexListOf(table.Manager()).RebuildAll();
}

void BM_RebuildIndexSqlite(benchmark::State& state) {
  SqliteTable table(ReadSqlite(), kEdbCacheBytes);
  for (auto _ : state) table.Reindex();
}

// One pass over all records per repetition, five repetitions, wall-clock time.
BENCHMARK(BM_AppendEdb)
    ->Name("edb/Append/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendSqlite)
    ->Name("edb/Append/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadRandomEdb)
    ->Name("edb/ReadRandom/Edb")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadRandomSqlite)
    ->Name("edb/ReadRandom/Sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// No fixed iteration count: the library picks how many opens to time.
BENCHMARK(BM_ReopenEdb)->Name("edb/Reopen/Edb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReopenSqlite)->Name("edb/Reopen/Sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildIndexEdb)
    ->Name("edb/RebuildIndex/Edb")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RebuildIndexSqlite)
    ->Name("edb/RebuildIndex/Sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
