#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_records.h"
#include "edb/tables/records_array.h"
#include "mti/record_cache.h"

namespace hintarium::bench {

// The memory each engine's record cache may fill. Each pair gives SQLite's page cache the
// same room as the engine it is set beside.
inline constexpr int64_t kEdbCacheBytes = int64_t(edb::kRecordCacheBudget);
inline constexpr int64_t kMtiCacheBytes = mti::RecordCache::kBudgetBytes;

// The SQLite side of each benchmark: a table with an integer primary key and a COLLATE NOCASE
// index on the title, in WAL mode, with a page cache of `cache_bytes`.
class SqliteTable {
 public:
  SqliteTable(const std::string& path, int64_t cache_bytes);
  ~SqliteTable();
  SqliteTable(const SqliteTable&) = delete;
  SqliteTable& operator=(const SqliteTable&) = delete;

  // Inserts every record in one transaction.
  void InsertAll(const std::vector<BenchRecord>& records);
  // Exact title match; returns the id or 0.
  int64_t FindExact(const std::string& title);
  // First title (in NOCASE order) that begins with the prefix, ignoring case; returns the id or 0.
  int64_t FindPrefix(const std::string& prefix);
  // Reads every field of every record in title order; returns the bytes read.
  int64_t WalkByTitle();
  // Reads every field of the record with this id; returns the bytes read.
  int64_t ReadById(int64_t id);
  // Builds the title index again.
  void Reindex();
  // Exact title and id match (the title through the index); returns the id or 0.
  int64_t FindTitleAndId(const std::string& title, int64_t id);
  // Merges an issue in one transaction: a known title (exact) gets the issue's memo and date when
  // the issue's date is later, an unknown one is inserted with a new id. Returns the rows written.
  int MergeIssue(const std::vector<BenchRecord>& issue);

 private:
  sqlite3_stmt* Prepare(const char* sql);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* exact_ = nullptr;
  sqlite3_stmt* prefix_ = nullptr;
  sqlite3_stmt* by_id_ = nullptr;
  sqlite3_stmt* title_and_id_ = nullptr;
};

}  // namespace hintarium::bench
