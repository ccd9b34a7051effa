// Exporting an encrypted 100,000-record .edb table with memos into a new SQLite database,
// beside SQLite copying the same rows from one of its own tables into a new database
// (INSERT ... SELECT): the same columns, the title index, one transaction, no journal.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "bench/bench_records.h"
#include "bench/encrypted_edb_table.h"
#include "bench/sqlite_table.h"
#include "export/edb_source.h"
#include "export/sqlite_export.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {
namespace {

// Fixed at 100,000, not passed through ScaledRecordCount like the other benchmark tables.
constexpr int kRecordCount = 100000;

ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

const std::string& EdbFile() {
  // Both source files are written on first use and reused by every later run.
  static const std::string file = [] {
    std::string f = Dir() / "source.edb";
    WriteEdbBenchTable(f, MakeRecords(kRecordCount));
    return f;
  }();
  return file;
}

const std::string& SqliteFile() {
  static const std::string file = [] {
    std::string f = Dir() / "source.sqlite";
    SqliteTable(f, kEdbCacheBytes).InsertAll(MakeRecords(kRecordCount));
    return f;
  }();
  return file;
}

// sqlite3_exec runs every statement in the string in turn; on the first failure this throws with
// SQLite's error message.
void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_ExportEdb(benchmark::State& state) {
  // Called first so writing the source table is not timed.
  EdbFile();
  exporting::EdbOpenOptions options;
  options.password = kEdbDatabasePassword;
  options.table_password = kEdbTablePassword;
  PeakGrowth peak;
  for (auto _ : state) {
    // Each iteration opens the source with both the database and the table password and exports it
    // to export.sqlite.
    auto source = exporting::EdbTables(EdbFile(), kEdbTable, options);
    exporting::ExportToSqlite(*source, Dir() / "export.sqlite", true);
  }
  state.counters["peak_bytes"] = double(peak.Bytes());
}

void BM_CopySqlite(benchmark::State& state) {
  SqliteFile();
  for (auto _ : state) {
    std::string target = Dir() / "copy.sqlite";
    // Removed so CREATE TABLE meets an empty database.
    std::filesystem::remove(target);
    sqlite3* db = nullptr;
    sqlite3_open(target.c_str(), &db);
    // The source is attached so INSERT ... SELECT copies within one connection, renaming the
    // columns; the index is built after the rows are in, inside the same transaction.
    Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; ATTACH '" + SqliteFile() +
                 "' AS source; BEGIN;"
                 "CREATE TABLE cheat (Titel TEXT, Text TEXT, Datum TEXT, Nr INTEGER);"
                 "INSERT INTO main.cheat SELECT title, memo, date, id FROM source.cheat;"
                 "CREATE INDEX cheat_ByTitle ON cheat (Titel); COMMIT");
    sqlite3_close(db);
  }
}

// One export per run; the library repeats nothing.
BENCHMARK(BM_ExportEdb)
    ->Name("export/EdbToSqlite/Edb")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CopySqlite)
    ->Name("export/EdbToSqlite/Sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
