// The .edb dataset layer beside SQLite on the same 100,000 records: Locate on the title (exact,
// with a second unindexed field, and partial ignoring case), opening a dataset on the table,
// and appending through the dataset with post.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "bench/encrypted_edb_table.h"
#include "bench/sqlite_table.h"
#include "data/dataset.h"
#include "edb/container/easy_database.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {

using edb::TEasyTable;

namespace {

// Records already in the table; the append benchmarks add kAppendCount more, and the locate
// benchmarks look up kLocateCount titles per pass.
const int kRecordCount = ScaledRecordCount(100000);
constexpr int kAppendCount = 10000;
constexpr int kLocateCount = 10000;

// The table's records followed by the ones the append benchmarks add.
const std::vector<BenchRecord>& Records() {
  // The first kRecordCount records fill the table and the last kAppendCount are only ever
  // appended, so searched and added titles come from one generated list.
  static const std::vector<BenchRecord> records = MakeRecords(kRecordCount + kAppendCount);
  return records;
}

std::vector<BenchRecord> TableRecords() {
  // Copies only the table part, leaving out the records kept for appending.
  return {Records().begin(), Records().begin() + kRecordCount};
}

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// The table of 100,000 records with a title index and a case-insensitive title index.
const std::string& EdbFile() {
  static const std::string file = [] {
    std::string f = Dir() / "dataset.edb";
    // true adds the case-insensitive ByTitleNoCase index beside ByTitle, so the partial
    // case-insensitive Locate has one available.
    WriteEdbBenchTable(f, TableRecords(), true);
    return f;
  }();
  return file;
}

const std::string& SqliteFile() {
  static const std::string file = [] {
    std::string f = Dir() / "dataset.sqlite";
    SqliteTable(f, kEdbCacheBytes).InsertAll(TableRecords());
    return f;
  }();
  return file;
}

// A dataset on the benchmark table of an open database.
void Configure(TEasyTable& table) {
  table.SetDatabaseName(kEdbDatabaseName);
  table.SetTableName(kEdbTable);
  table.SetPassword(kEdbTablePassword);
}

// 10,000 records spread over the table whatever its size: every tenth of the usual 100,000.
std::vector<const BenchRecord*> Targets() {
  // Stride max(1, kRecordCount / kLocateCount), offset 3, wrapped by kRecordCount: with 100,000
  // records the stride is 10 and the targets are records 3, 13, ..., 99,993; with 5,000 records
  // the stride is 1 and the index wraps after record 4,999 back to 0. Targets are always table
  // records, never appended ones.
  std::vector<const BenchRecord*> targets;
  for (int i = 0; i < kLocateCount; ++i) {
    targets.push_back(
        &Records()[(static_cast<size_t>(i) * std::max(1, kRecordCount / kLocateCount) + 3) %
                   kRecordCount]);
  }
  return targets;
}

// The title in lower case without its last two characters.
std::string PrefixOf(const std::string& title) {
  // For example "Halo Wars" gives "halo wa". A title shorter than two characters makes size() - 2
  // wrap around, and substr then keeps the whole title.
  std::string prefix = title.substr(0, title.size() - 2);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return prefix;
}

// Which Locate variant a BENCHMARK_CAPTURE runs.
enum class Search { kExact, kTwoFields, kPrefix };

void BM_LocateEdb(benchmark::State& state, Search search) {
  EdbBenchDatabase db(EdbFile());
  TEasyTable table;
  Configure(table);
  table.Open();
  std::vector<const BenchRecord*> targets = Targets();
  // Prefixes are built before the timed loop so lowering the titles is not measured.
  std::vector<std::string> prefixes;
  for (const BenchRecord* r : targets) prefixes.push_back(PrefixOf(r->title));
  int found = 0;
  // Started once the table is open and the targets built, so those steps are outside what it
  // reports.
  PeakGrowth peak;
  for (auto _ : state) {
    for (size_t i = 0; i < targets.size(); ++i) {
      const BenchRecord& r = *targets[i];
      switch (search) {
        case Search::kExact:
          // Options 0: an exact, case-sensitive match on the title.
          found += table.Locate("Titel", {Value::Text(r.title)}, 0);
          break;
        case Search::kTwoFields:
          // Field names are separated by a semicolon and the values given in the same order; Nr
          // has no index of its own.
          found += table.Locate("Titel;Nr", {Value::Text(r.title), Value::Integer(r.id)}, 0);
          break;
        case Search::kPrefix:
          // Matches titles that begin with the lowered prefix, regardless of case.
          found += table.Locate("Titel", {Value::Text(prefixes[i])},
                                kLocateCaseInsensitive | kLocatePartialKey);
          break;
      }
    }
  }
  table.Close();
  // Hits summed over all iterations, so the two engines' results for the same search can be
  // compared.
  state.counters["found"] = found;
  state.counters["peak_bytes"] = double(peak.Bytes());
}

void BM_LocateSqlite(benchmark::State& state, Search search) {
  SqliteTable table(SqliteFile(), kEdbCacheBytes);
  std::vector<const BenchRecord*> targets = Targets();
  std::vector<std::string> prefixes;
  for (const BenchRecord* r : targets) prefixes.push_back(PrefixOf(r->title));
  int found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < targets.size(); ++i) {
      const BenchRecord& r = *targets[i];
      switch (search) {
        case Search::kExact:
          // A nonzero result counts as one hit.
          found += table.FindExact(r.title) != 0;
          break;
        case Search::kTwoFields:
          found += table.FindTitleAndId(r.title, r.id) != 0;
          break;
        case Search::kPrefix:
          found += table.FindPrefix(prefixes[i]) != 0;
          break;
      }
    }
  }
  state.counters["found"] = found;
}

void BM_OpenEdb(benchmark::State& state) {
  // The database stays open across iterations; each one opens the dataset, reads its record count
  // and closes it.
  EdbBenchDatabase db(EdbFile());
  for (auto _ : state) {
    TEasyTable table;
    Configure(table);
    table.Open();
    benchmark::DoNotOptimize(table.RecordCount());
    table.Close();
  }
}

void BM_OpenSqlite(benchmark::State& state) {
  SqliteFile();
  for (auto _ : state) {
    SqliteTable table(SqliteFile(), kEdbCacheBytes);
    benchmark::DoNotOptimize(table.ReadById(1));
  }
}

// Appends the 10,000 further records to a copy of the table, through the dataset.
void BM_AppendEdb(benchmark::State& state) {
  // Copied so the shared EdbFile keeps exactly kRecordCount records; the function runs once per
  // repetition, so each of the five repetitions starts again from a fresh copy.
  std::string file = Dir() / "append.edb";
  std::filesystem::copy_file(EdbFile(), file, std::filesystem::copy_options::overwrite_existing);
  EdbBenchDatabase db(file);
  TEasyTable table;
  Configure(table);
  table.Open();
  PeakGrowth peak;
  for (auto _ : state) {
    // Indices from kRecordCount onward are the kAppendCount records kept out of the table.
    for (size_t i = kRecordCount; i < Records().size(); ++i) {
      const BenchRecord& r = Records()[i];
      // Each record is started with Append, filled field by field by name and written with Post.
      table.Append();
      table.FieldByName("Titel").SetAsString(r.title);
      table.FieldByName("Text").SetAsString(r.memo);
      table.FieldByName("Datum").SetAsDateTime(r.date);
      table.FieldByName("Nr").SetAsInteger(r.id);
      table.Post();
    }
    // Close is inside the timed loop, so its cost counts; after the single iteration the table is
    // not used again.
    table.Close();
  }
  state.counters["peak_bytes"] = double(peak.Bytes());
}

void BM_AppendSqlite(benchmark::State& state) {
  std::string file = Dir() / "append.sqlite";
  std::filesystem::copy_file(SqliteFile(), file, std::filesystem::copy_options::overwrite_existing);
  // Copied before timing so building the vector is not measured.
  std::vector<BenchRecord> added(Records().begin() + kRecordCount, Records().end());
  SqliteTable table(file, kEdbCacheBytes);
  for (auto _ : state) table.InsertAll(added);
}

// BENCHMARK_CAPTURE passes the Search value as the extra argument; Name replaces the generated
// benchmark name.
BENCHMARK_CAPTURE(BM_LocateEdb, exact, Search::kExact)
    ->Name("edbds/LocateExact/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LocateSqlite, exact, Search::kExact)
    ->Name("edbds/LocateExact/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LocateEdb, two, Search::kTwoFields)
    ->Name("edbds/LocateTwoFields/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LocateSqlite, two, Search::kTwoFields)
    ->Name("edbds/LocateTwoFields/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LocateEdb, prefix, Search::kPrefix)
    ->Name("edbds/LocatePartialNoCase/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LocateSqlite, prefix, Search::kPrefix)
    ->Name("edbds/LocatePartialNoCase/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenEdb)->Name("edbds/Open/Edb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSqlite)->Name("edbds/Open/Sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendEdb)
    ->Name("edbds/Append/Edb")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendSqlite)
    ->Name("edbds/Append/Sqlite")
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
