// The .edb table engine beside SQLite on the same 100,000 records: appending to an encrypted
// table with compressed memos and a title index, reading records by physical number,
// reopening, rebuilding the title index.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "bench/bench_records.h"
#include "bench/sqlite_table.h"
#include "edb/container/easy_database.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_access.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {
namespace {

constexpr int kRecordCount = 100000;
constexpr char kTable[] = "cheat";
constexpr char kPassword[] = "bench-table";

const std::vector<BenchRecord>& Records() {
  static const std::vector<BenchRecord> records = MakeRecords(kRecordCount);
  return records;
}

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// An encrypted container database holding the benchmark file, open while the object lives.
struct Database {
  explicit Database(const std::string& file) : database("EdbBench") {
    database.SetDatabaseName("EdbBench");
    database.SetDatabaseFileName(file);
    database.SetPassword("bench-db");
    database.Open();
  }
  ~Database() { database.Close(); }
  TEasyDatabaseManager& Manager() { return *database.Handle(); }
  TEasyDatabase database;
};

TTableClientSettings Client() {
  TTableClientSettings settings;
  settings.Encrypted = true;
  settings.Password = kPassword;
  settings.BLOBCompression = 1;
  return settings;
}

void AppendAll(const std::string& file) {
  std::filesystem::remove(file);
  Database db(file);
  TTableSchema schema;
  schema.Name = kTable;
  schema.Encrypted = true;
  schema.Password = kPassword;
  schema.BLOBCompression = 1;
  schema.Fields = {{"Titel", eftString, 80, false}, {"Text", eftMemo, 0, false}, {"Datum", eftDateTime, 0, false},
                   {"Nr", eftInteger, 0, false}};
  schema.Indexes = {{"ByTitle", "Titel", "", "", 0}};
  CreateTables(db.Manager(), {schema});
  TTableAccess table(db.Manager(), kTable, Client());
  for (const BenchRecord& r : Records()) {
    table.Append({{"Titel", Value::Text(r.title)}, {"Text", Value::Text(r.memo)}, {"Datum", Value::DateTime(r.date)},
                  {"Nr", Value::Integer(r.id)}});
  }
}

// The table the read benchmarks share, written once.
const std::string& ReadTable() {
  static const std::string file = [] {
    std::string f = Dir() / "read.edb";
    AppendAll(f);
    return f;
  }();
  return file;
}

const std::string& ReadSqlite() {
  static const std::string file = [] {
    std::string f = Dir() / "read.sqlite";
    SqliteTable(f).InsertAll(Records());
    return f;
  }();
  return file;
}

std::vector<int32_t> RandomNumbers() {
  std::mt19937 rng(7);
  std::vector<int32_t> numbers(kRecordCount);
  for (int32_t& n : numbers) n = static_cast<int32_t>(rng() % kRecordCount);
  return numbers;
}

void BM_AppendEdb(benchmark::State& state) {
  Records();
  for (auto _ : state) AppendAll(Dir() / "append.edb");
  state.counters["peak_bytes"] = double(PeakMemoryBytes());
}

void BM_AppendSqlite(benchmark::State& state) {
  Records();
  for (auto _ : state) {
    std::string f = Dir() / "append.sqlite";
    std::filesystem::remove(f);
    std::filesystem::remove(f + "-wal");
    std::filesystem::remove(f + "-shm");
    SqliteTable(f).InsertAll(Records());
  }
}

void BM_ReadRandomEdb(benchmark::State& state) {
  Database db(ReadTable());
  TTableAccess table(db.Manager(), kTable, Client());
  std::vector<int32_t> numbers = RandomNumbers();
  for (auto _ : state) {
    for (int32_t n : numbers) benchmark::DoNotOptimize(table.ReadValues(n));
  }
}

void BM_ReadRandomSqlite(benchmark::State& state) {
  SqliteTable table(ReadSqlite());
  std::vector<int32_t> numbers = RandomNumbers();
  for (auto _ : state) {
    for (int32_t n : numbers) benchmark::DoNotOptimize(table.ReadById(n + 1));
  }
}

void BM_ReopenEdb(benchmark::State& state) {
  ReadTable();
  for (auto _ : state) {
    Database db(ReadTable());
    TTableAccess table(db.Manager(), kTable, Client());
    benchmark::DoNotOptimize(table.RecordCount());
  }
}

void BM_ReopenSqlite(benchmark::State& state) {
  ReadSqlite();
  for (auto _ : state) {
    SqliteTable table(ReadSqlite());
    benchmark::DoNotOptimize(table.ReadById(1));
  }
}

void BM_RebuildIndexEdb(benchmark::State& state) {
  Database db(ReadTable());
  TTableAccess table(db.Manager(), kTable, Client());
  for (auto _ : state) IndexListOf(table.Manager()).RebuildAll();
}

void BM_RebuildIndexSqlite(benchmark::State& state) {
  SqliteTable table(ReadSqlite());
  for (auto _ : state) table.Reindex();
}

BENCHMARK(BM_AppendEdb)->Name("edb/Append/Edb")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendSqlite)->Name("edb/Append/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRandomEdb)->Name("edb/ReadRandom/Edb")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRandomSqlite)->Name("edb/ReadRandom/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReopenEdb)->Name("edb/Reopen/Edb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReopenSqlite)->Name("edb/Reopen/Sqlite")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildIndexEdb)->Name("edb/RebuildIndex/Edb")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildIndexSqlite)->Name("edb/RebuildIndex/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
