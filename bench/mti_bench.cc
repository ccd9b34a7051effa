// The .mti engine beside SQLite on the same 100,000 records: inserting them, exact and partial
// case-insensitive title look-ups, a walk in title order reading every field, opening the
// table, and the peak memory of the whole round.
//
// Names are "mti/OPERATION/SIDE" with SIDE "Mti" or "Sqlite"; tools/bench pairs them through
// bench/targets.tsv. The .mti table has a primary index on the title and a case-insensitive
// title index (as the issue tables have); the SQLite table has an integer primary key and a
// COLLATE NOCASE title index, in WAL mode, inserts in one transaction.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "bench/sqlite_table.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {

using mti::CreateTable;
using mti::kIndexCaseInsensitive;
using mti::kIndexPrimary;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TMiniTable;

namespace {

const int kRecordCount = ScaledRecordCount(100000);

const std::vector<BenchRecord>& Records() {
  static const std::vector<BenchRecord> records = MakeRecords(kRecordCount);
  return records;
}

// The benchmark's files, in a folder removed at exit.
ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// Large-format table: title, memo, date, integer; primary index on the title and a
// case-insensitive title index.
TableSchema BenchSchema() {
  TableSchema s;
  s.version = 5.0;
  s.blob_block_size = 512;
  auto field = [](const char* name, char type, int size) {
    TableSchemaField f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
  };
  s.fields = {field("Titel", 'S', 81), field("Text", 'M', 0), field("Date", 'D', 0),
              field("Nr", 'I', 0)};
  s.indexes = {{"Primary", {"Titel"}, kIndexPrimary},
               {"ByTitle", {"Titel"}, kIndexCaseInsensitive}};
  return s;
}

void RemoveTableFiles(const std::string& dir, const std::string& stem) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().stem() == stem) std::filesystem::remove(entry.path());
}

void RemoveSqliteFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix);
}

void InsertMti(const std::string& table_name, const std::vector<BenchRecord>& records) {
  CreateTable(table_name, BenchSchema());
  TMiniTable table;
  table.SetTableName(table_name);
  table.Open();
  Field& title = table.FieldByName("Titel");
  Field& memo = table.FieldByName("Text");
  Field& date = table.FieldByName("Date");
  Field& number = table.FieldByName("Nr");
  for (const BenchRecord& r : records) {
    table.Append();
    title.SetAsString(r.title);
    memo.SetAsString(r.memo);
    date.SetAsDateTime(r.date);
    number.SetAsInteger(r.id);
    table.Post();
  }
  table.Close();
}

void InsertSqlite(const std::string& path, const std::vector<BenchRecord>& records) {
  SqliteTable table(path, kMtiCacheBytes);
  table.InsertAll(records);
}

// The tables every read benchmark uses, written once.
const std::string& MtiTable() {
  static const std::string name = [] {
    std::string n = (Dir() / "read.mti");
    InsertMti(n, Records());
    return n;
  }();
  return name;
}

const std::string& SqliteFile() {
  static const std::string name = [] {
    std::string n = (Dir() / "read.sqlite");
    InsertSqlite(n, Records());
    return n;
  }();
  return name;
}

// Every title once, in a fixed shuffled order.
const std::vector<std::string>& ExactKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const BenchRecord& r : Records()) k.push_back(r.title);
    std::shuffle(k.begin(), k.end(), std::mt19937(42));
    return k;
  }();
  return keys;
}

// The first half of every title with its letter case swapped, in the same order.
const std::vector<std::string>& PrefixKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const std::string& title : ExactKeys()) {
      std::string p = title.substr(0, title.size() / 2);
      for (char& c : p)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                        : char(std::toupper(c));
      k.push_back(p);
    }
    return k;
  }();
  return keys;
}

// Peak memory: the growth of the peak resident size over the resident size before the round,
// for a round of insert, open, exact look-ups and a walk. The records are made before, so
// the figure holds what the engine takes, not the input.
template <typename Round>
void MeasurePeak(benchmark::State& state, Round round) {
  Records();
  ExactKeys();
  for (auto _ : state) {
    PeakGrowth peak;
    round();
    state.counters["peak_bytes"] = double(peak.Bytes());
  }
}

void BM_PeakMti(benchmark::State& state) {
  MeasurePeak(state, [] {
    std::string name = (Dir() / "peak.mti");
    InsertMti(name, Records());
    TMiniTable table;
    table.SetTableName(name);
    table.Open();
    for (const std::string& key : ExactKeys()) table.Locate("Titel", {Value::Text(key)}, 0);
    table.SetIndexName("ByTitle");
    for (table.First(); !table.Eof(); table.Next())
      for (int i = 0; i < table.FieldCount(); ++i)
        benchmark::DoNotOptimize(table.FieldAt(i).GetValue());
    table.Close();
    RemoveTableFiles(Dir().path(), "peak");
  });
}

void BM_PeakSqlite(benchmark::State& state) {
  MeasurePeak(state, [] {
    std::string name = (Dir() / "peak.sqlite");
    {
      SqliteTable table(name, kMtiCacheBytes);
      table.InsertAll(Records());
      for (const std::string& key : ExactKeys()) table.FindExact(key);
      table.WalkByTitle();
    }
    RemoveSqliteFiles(name);
  });
}

void BM_InsertMti(benchmark::State& state) {
  const std::vector<BenchRecord>& records = Records();
  std::string name = (Dir() / "insert.mti");
  for (auto _ : state) {
    InsertMti(name, records);
    state.PauseTiming();
    RemoveTableFiles(Dir().path(), "insert");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_InsertSqlite(benchmark::State& state) {
  const std::vector<BenchRecord>& records = Records();
  std::string name = (Dir() / "insert.sqlite");
  for (auto _ : state) {
    InsertSqlite(name, records);
    state.PauseTiming();
    RemoveSqliteFiles(name);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

// Look-ups through the dataset: `options` 0 for exact, or case-insensitive partial.
void LocateMti(benchmark::State& state, const std::vector<std::string>& keys, unsigned options) {
  TMiniTable table;
  table.SetTableName(MtiTable());
  table.Open();
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string& key : keys) found += table.Locate("Titel", {Value::Text(key)}, options);
  table.Close();
  if (found != state.iterations() * int64_t(keys.size()))
    state.SkipWithError("a title was not found");
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_LocateExactMti(benchmark::State& state) { LocateMti(state, ExactKeys(), 0); }

void BM_LocatePartialMti(benchmark::State& state) {
  LocateMti(state, PrefixKeys(), kLocateCaseInsensitive | kLocatePartialKey);
}

void BM_LocateExactSqlite(benchmark::State& state) {
  SqliteTable table(SqliteFile(), kMtiCacheBytes);
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string& key : ExactKeys()) found += table.FindExact(key) != 0;
  if (found != state.iterations() * kRecordCount) state.SkipWithError("a title was not found");
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_LocatePartialSqlite(benchmark::State& state) {
  SqliteTable table(SqliteFile(), kMtiCacheBytes);
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string& key : PrefixKeys()) found += table.FindPrefix(key) != 0;
  if (found != state.iterations() * kRecordCount) state.SkipWithError("a prefix was not found");
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_WalkMti(benchmark::State& state) {
  TMiniTable table;
  table.SetTableName(MtiTable());
  table.Open();
  table.SetIndexName("ByTitle");
  int64_t bytes = 0;
  for (auto _ : state) {
    for (table.First(); !table.Eof(); table.Next()) {
      bytes += table.FieldAt(0).AsString().size() + table.FieldAt(1).AsString().size();
      bytes += table.FieldAt(2).AsDateTime() > 0;
      bytes += table.FieldAt(3).AsInteger() > 0;
    }
  }
  table.Close();
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

void BM_WalkSqlite(benchmark::State& state) {
  SqliteTable table(SqliteFile(), kMtiCacheBytes);
  int64_t bytes = 0;
  for (auto _ : state) bytes += table.WalkByTitle();
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * kRecordCount);
}

// Opening as the program does (writable); the close is left out of the time.
void BM_OpenMti(benchmark::State& state) {
  const std::string& name = MtiTable();
  for (auto _ : state) {
    TMiniTable table;
    table.SetTableName(name);
    table.Open();
    benchmark::DoNotOptimize(table.RecordCount());
    state.PauseTiming();
    table.Close();
    state.ResumeTiming();
  }
}

// Opening the database, reading its schema and preparing the look-up statements.
void BM_OpenSqlite(benchmark::State& state) {
  const std::string& name = SqliteFile();
  for (auto _ : state) {
    auto* table = new SqliteTable(name, kMtiCacheBytes);
    state.PauseTiming();
    delete table;
    state.ResumeTiming();
  }
}

void Register() {
  auto single = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  single("mti/PeakMemory/Mti", BM_PeakMti);
  single("mti/PeakMemory/Sqlite", BM_PeakSqlite);
  benchmark::RegisterBenchmark("mti/Insert/Mti", BM_InsertMti)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("mti/Insert/Sqlite", BM_InsertSqlite)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  auto timed = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
  };
  timed("mti/LocateExact/Mti", BM_LocateExactMti);
  timed("mti/LocateExact/Sqlite", BM_LocateExactSqlite);
  timed("mti/LocatePartialNoCase/Mti", BM_LocatePartialMti);
  timed("mti/LocatePartialNoCase/Sqlite", BM_LocatePartialSqlite);
  timed("mti/WalkByTitle/Mti", BM_WalkMti);
  timed("mti/WalkByTitle/Sqlite", BM_WalkSqlite);
  benchmark::RegisterBenchmark("mti/Open/Mti", BM_OpenMti)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("mti/Open/Sqlite", BM_OpenSqlite)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace hintarium::bench
