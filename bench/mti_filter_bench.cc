// The filter "System = 'PC' and Titel <> 'Doom*'" over 100,000 records of a .mti table, beside
// SQLite's equivalent query on a table of the same columns without an index on them:
//   count: switching the filter on and counting the accepted records (SELECT count(*));
//   walk:  switching it on and walking the accepted records, reading title and date.
// Each iteration parses the filter again and evaluates every record afresh; SQLite prepares its
// statement each time. "Doom*" with the default options is a case-sensitive prefix, as GLOB is.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/bench_records.h"
#include "bench/sqlite_table.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"

namespace hintarium::bench {

using mti::CreateTable;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TMiniTable;

namespace {

constexpr int kRecords = 100000;
constexpr const char* kFilter = "System = 'PC' and Titel <> 'Doom*'";
constexpr const char* kWhere = " WHERE system = 'PC' AND NOT (title GLOB 'Doom*')";
// SystemOf picks by id % 4; every id divisible by 16 is also divisible by 4, so each "Doom" title
// is a PC record: id 4 is accepted, id 32 is PC but rejected, id 5 is rejected as Xbox.
const char* const kSystems[] = {"PC", "Xbox", "PS2", "GBA"};

// Creates a unique temporary folder, throwing if it cannot, and removes it with everything in it
// on destruction.
struct BenchDir {
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mti-filter-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// Titles of the shared records; every 16th begins with "Doom".
std::string TitleOf(const BenchRecord& r) { return (r.id % 16 == 0 ? "Doom " : "") + r.title; }
const char* SystemOf(const BenchRecord& r) { return kSystems[r.id % 4]; }

// Size 0 is left for the types that are given no size here.
TableSchemaField SchemaField(const char* name, char type, int size = 0) {
  TableSchemaField f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

// Both tables, built once.
struct Tables {
  Tables() {
    std::vector<BenchRecord> records = MakeRecords(kRecords);
    std::string mti = dir.path + "/cheat.mti";
    TableSchema s;
    s.fields = {SchemaField("Titel", 'S', 86), SchemaField("System", 'S', 11),
                SchemaField("Date", 'D')};
    s.indexes = {{"Primary", {"Titel"}, 1}};
    CreateTable(mti, s);
    table.SetTableName(mti);
    table.Open();
    for (const BenchRecord& r : records) {
      table.Append();
      table.FieldByName("Titel").SetAsString(TitleOf(r));
      table.FieldByName("System").SetAsString(SystemOf(r));
      table.FieldByName("Date").SetAsDateTime(r.date);
      table.Post();
    }
    // The records are written through a writable open; the table is then reopened read-only with
    // the filter already set, as every benchmark expects.
    table.Close();
    table.SetReadOnly(true);
    table.SetFilter(kFilter);
    table.Open();

    // sqlite3_open creates the file; a negative cache_size is in KiB, so SQLite gets the same
    // cache budget in bytes as kMtiCacheBytes.
    if (sqlite3_open((dir.path + "/cheat.db").c_str(), &db) != SQLITE_OK)
      throw std::runtime_error("sqlite");
    Exec(("PRAGMA cache_size=-" + std::to_string(kMtiCacheBytes / 1024)).c_str());
    // The BEGIN opened here is committed once after the last insert, so the 100,000 inserts share
    // one transaction.
    Exec("CREATE TABLE cheat(id INTEGER PRIMARY KEY, title TEXT, system TEXT, date REAL); BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO cheat VALUES(?1, ?2, ?3, ?4)");
    for (const BenchRecord& r : records) {
      std::string title = TitleOf(r);
      sqlite3_bind_int64(insert, 1, r.id);
      // The title is a local string rebuilt every record, hence SQLITE_TRANSIENT; the system names
      // are string literals that outlive the statement, hence SQLITE_STATIC.
      sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, SystemOf(r), -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 4, r.date);
      sqlite3_step(insert);
      // Resetting lets the one prepared insert be reused; the next record's binds replace the
      // previous ones.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
  // The members are destroyed after this body in reverse order, so the folder is removed last,
  // after the table object.
  ~Tables() { sqlite3_close(db); }

  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    return stmt;
  }

  BenchDir dir;
  TMiniTable table;
  sqlite3* db = nullptr;
};

// Built on the first call, inside whichever benchmark runs first but outside its timed loop; every
// benchmark then shares the same filtered table and database.
Tables& Shared() {
  static Tables tables;
  return tables;
}

void BM_MtiFilterCount(benchmark::State& state) {
  TMiniTable& t = Shared().table;
  int count = 0;
  for (auto _ : state) {
    // Switching the filter off and on makes each iteration evaluate every record again rather than
    // reuse the previous result.
    t.SetFiltered(false);
    t.SetFiltered(true);
    count = t.RecordCount();
    benchmark::DoNotOptimize(count);
  }
  // Reports the count from the last iteration; every iteration gives the same count on the
  // unchanged table.
  state.counters["accepted"] = count;
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteFilterCount(benchmark::State& state) {
  Tables& tables = Shared();
  int64_t count = 0;
  for (auto _ : state) {
    // Preparing inside the loop puts SQL parsing into the time, as the filter parse is on the .mti
    // side.
    sqlite3_stmt* stmt = tables.Prepare(std::string("SELECT count(*) FROM cheat") + kWhere);
    if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(count);
  }
  state.counters["accepted"] = double(count);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_MtiFilterWalk(benchmark::State& state) {
  TMiniTable& t = Shared().table;
  int64_t seen = 0;
  for (auto _ : state) {
    t.SetFiltered(false);
    t.SetFiltered(true);
    seen = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      seen += int64_t(t.FieldByName("Titel").AsString().size());
      benchmark::DoNotOptimize(t.FieldByName("Date").AsDateTime());
    }
    benchmark::DoNotOptimize(seen);
  }
  state.counters["title_bytes"] = double(seen);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteFilterWalk(benchmark::State& state) {
  Tables& tables = Shared();
  int64_t seen = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt =
        tables.Prepare(std::string("SELECT title, date FROM cheat") + kWhere + " ORDER BY title");
    seen = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      seen += sqlite3_column_bytes(stmt, 0);
      benchmark::DoNotOptimize(sqlite3_column_double(stmt, 1));
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(seen);
  }
  state.counters["title_bytes"] = double(seen);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void Register() {
  auto timed = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
  };
  timed("mti/FilterCount/Mti", BM_MtiFilterCount);
  timed("mti/FilterCount/Sqlite", BM_SqliteFilterCount);
  timed("mti/FilterWalk/Mti", BM_MtiFilterWalk);
  timed("mti/FilterWalk/Sqlite", BM_SqliteFilterWalk);
}

// Registration runs during static initialization, so the benchmarks exist before the benchmark
// library's main lists or runs them.
const bool registered = (Register(), true);

}  // namespace
}  // namespace hintarium::bench
