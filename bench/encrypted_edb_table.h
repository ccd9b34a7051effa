#pragma once

// The encrypted .edb benchmark table: "cheat" with a title, a compressed memo, a date and a
// number, and a title index, in a container database with a password.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "edb/container/open_database.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"

namespace hintarium::bench {

inline constexpr char kEdbTable[] = "cheat";
inline constexpr char kEdbTablePassword[] = "bench-table";
inline constexpr char kEdbDatabasePassword[] = "bench-db";

inline constexpr char kEdbDatabaseName[] = "EdbBench";

// An encrypted container database holding the benchmark file, open while the object lives
// under the name kEdbDatabaseName.
struct EdbBenchDatabase {
  explicit EdbBenchDatabase(const std::string& file)
      : database(kEdbDatabaseName, file, kEdbDatabasePassword, false) {}
  edb::TEasyDatabaseManager& Manager() { return database.Manager(); }
  edb::OpenDatabase database;
};

// How the benchmarks open the table: encrypted, memos compressed at level 1.
inline edb::TTableClientSettings EdbBenchClient() {
  edb::TTableClientSettings settings;
  settings.Encrypted = true;
  settings.Password = kEdbTablePassword;
  settings.BLOBCompression = 1;
  return settings;
}

// Writes the records into a new database file (an old one is removed first), with a title
// index and, when asked, a case-insensitive title index.
inline void WriteEdbBenchTable(const std::string& file, const std::vector<BenchRecord>& records,
                               bool case_insensitive_index = false) {
  std::filesystem::remove(file);
  EdbBenchDatabase db(file);
  edb::TTableSchema schema;
  schema.Name = kEdbTable;
  schema.Encrypted = true;
  schema.Password = kEdbTablePassword;
  schema.BLOBCompression = 1;
  schema.Fields = {{"Titel", edb::eftString, 80, false},
                   {"Text", edb::eftMemo, 0, false},
                   {"Datum", edb::eftDateTime, 0, false},
                   {"Nr", edb::eftInteger, 0, false}};
  schema.Indexes = {{"ByTitle", "Titel", "", "", 0}};
  if (case_insensitive_index) schema.Indexes.push_back({"ByTitleNoCase", "Titel", "", "Titel", 0});
  edb::CreateTables(db.Manager(), {schema});
  edb::TTableAccess table(db.Manager(), kEdbTable, EdbBenchClient());
  for (const BenchRecord& r : records) {
    table.Append({{"Titel", Value::Text(r.title)},
                  {"Text", Value::Text(r.memo)},
                  {"Datum", Value::DateTime(r.date)},
                  {"Nr", Value::Integer(r.id)}});
  }
}

}  // namespace hintarium::bench
