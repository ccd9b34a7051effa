/*
 * Wraps one SQLite database holding the cheat table, the SQLite side that the benchmarks compare
 * against. The constructor opens the file, sizes the page cache, creates the table and its NOCASE
 * title index, and prepares the exact and prefix lookups. ReadById and FindTitleAndId prepare
 * their statements on first call and keep them. Each lookup binds, steps once and resets, so its
 * statement is ready for the next call. The destructor finalizes all four statements and closes
 * the database.
 */
#include "bench/sqlite_table.h"

#include <stdexcept>

namespace hintarium::bench {

namespace {

// SQLITE_DONE and SQLITE_ROW also count as success, so this can wrap sqlite3_step; any other code
// throws with the database's last error message.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

SqliteTable::SqliteTable(const std::string& path, int64_t cache_bytes) {
  Check(sqlite3_open(path.c_str(), &db_), db_);
  // SQLite reads a negative cache_size as KiB rather than pages: 8,388,608 bytes gives -8192, a
  // cache of 8,192 KiB.
  const std::string cache = "PRAGMA cache_size=-" + std::to_string(cache_bytes / 1024) + ";";
  Check(sqlite3_exec(db_, cache.c_str(), nullptr, nullptr, nullptr), db_);
  Check(sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE IF NOT EXISTS cheat(id INTEGER PRIMARY KEY, title TEXT, memo "
                     "TEXT, date REAL);"
                     "CREATE INDEX IF NOT EXISTS by_title ON cheat(title COLLATE NOCASE);",
                     nullptr, nullptr, nullptr),
        db_);
  // The NOCASE index serves the exact match only when the comparison names its collation;
  // the second term keeps the match case-sensitive.
  exact_ = Prepare("SELECT id FROM cheat WHERE title = ?1 COLLATE NOCASE AND title = ?1 LIMIT 1");
  // Finds the first title not below the prefix in NOCASE order, which need not begin with the
  // prefix; FindPrefix checks that.
  prefix_ = Prepare(
      "SELECT id, title FROM cheat WHERE title >= ?1 COLLATE NOCASE ORDER BY title COLLATE NOCASE "
      "LIMIT 1");
}

SqliteTable::~SqliteTable() {
  sqlite3_finalize(exact_);
  sqlite3_finalize(prefix_);
  sqlite3_finalize(by_id_);
  sqlite3_finalize(title_and_id_);
  sqlite3_close(db_);
}

sqlite3_stmt* SqliteTable::Prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), db_);
  return stmt;
}

void SqliteTable::InsertAll(const std::vector<BenchRecord>& records) {
  // One transaction commits every row at once instead of once per insert.
  Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
  sqlite3_stmt* insert = Prepare("INSERT INTO cheat(id, title, memo, date) VALUES(?1, ?2, ?3, ?4)");
  for (const BenchRecord& r : records) {
    sqlite3_bind_int64(insert, 1, r.id);
    // SQLITE_STATIC leaves the text in the record; the step runs before the loop moves to the next
    // record.
    sqlite3_bind_text(insert, 2, r.title.data(), static_cast<int>(r.title.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, r.memo.data(), static_cast<int>(r.memo.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 4, r.date);
    Check(sqlite3_step(insert), db_);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
}

int64_t SqliteTable::FindExact(const std::string& title) {
  sqlite3_bind_text(exact_, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
  int64_t id = sqlite3_step(exact_) == SQLITE_ROW ? sqlite3_column_int64(exact_, 0) : 0;
  sqlite3_reset(exact_);
  return id;
}

int64_t SqliteTable::FindPrefix(const std::string& prefix) {
  sqlite3_bind_text(prefix_, 1, prefix.data(), static_cast<int>(prefix.size()), SQLITE_STATIC);
  int64_t id = 0;
  // The step only gives the next title in order, for example "Zoo" for the prefix "Zel". The
  // length check keeps the case-insensitive compare inside the returned title, and a mismatch
  // leaves id at 0.
  if (sqlite3_step(prefix_) == SQLITE_ROW &&
      sqlite3_column_bytes(prefix_, 1) >= static_cast<int>(prefix.size()) &&
      sqlite3_strnicmp(reinterpret_cast<const char*>(sqlite3_column_text(prefix_, 1)),
                       prefix.c_str(), static_cast<int>(prefix.size())) == 0)
    id = sqlite3_column_int64(prefix_, 0);
  sqlite3_reset(prefix_);
  return id;
}

int64_t SqliteTable::ReadById(int64_t id) {
  if (by_id_ == nullptr) by_id_ = Prepare("SELECT id, title, memo, date FROM cheat WHERE id = ?1");
  sqlite3_bind_int64(by_id_, 1, id);
  int64_t bytes = 0;
  if (sqlite3_step(by_id_) == SQLITE_ROW) {
    // The date adds 1 when it is positive, so it is read and counted without adding its size.
    bytes = sqlite3_column_bytes(by_id_, 1) + sqlite3_column_bytes(by_id_, 2) +
            (sqlite3_column_double(by_id_, 3) > 0);
  }
  sqlite3_reset(by_id_);
  return bytes;
}

void SqliteTable::Reindex() {
  Check(sqlite3_exec(db_, "REINDEX by_title", nullptr, nullptr, nullptr), db_);
}

int64_t SqliteTable::WalkByTitle() {
  // This NOCASE order matches the by_title index, which SQLite can walk instead of sorting.
  sqlite3_stmt* walk =
      Prepare("SELECT id, title, memo, date FROM cheat ORDER BY title COLLATE NOCASE");
  int64_t bytes = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    // The id and the date each add at most 1, only so that every column is read.
    bytes += sqlite3_column_int64(walk, 0) > 0;
    bytes += sqlite3_column_bytes(walk, 1) + sqlite3_column_bytes(walk, 2);
    bytes += sqlite3_column_double(walk, 3) > 0;
  }
  sqlite3_finalize(walk);
  return bytes;
}

int64_t SqliteTable::FindTitleAndId(const std::string& title, int64_t id) {
  // The unary plus on id stops SQLite from using the primary key for that term, so the row is
  // found through the title index and the id is checked afterwards.
  if (title_and_id_ == nullptr)
    title_and_id_ = Prepare(
        "SELECT id FROM cheat WHERE title = ?1 COLLATE NOCASE AND title = ?1 AND +id = ?2 LIMIT 1");
  sqlite3_bind_text(title_and_id_, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
  sqlite3_bind_int64(title_and_id_, 2, id);
  int64_t found =
      sqlite3_step(title_and_id_) == SQLITE_ROW ? sqlite3_column_int64(title_and_id_, 0) : 0;
  sqlite3_reset(title_and_id_);
  return found;
}

int SqliteTable::MergeIssue(const std::vector<BenchRecord>& issue) {
  Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
  sqlite3_stmt* find =
      Prepare("SELECT id, date FROM cheat WHERE title = ?1 COLLATE NOCASE AND title = ?1 LIMIT 1");
  sqlite3_stmt* update = Prepare("UPDATE cheat SET memo = ?2, date = ?3 WHERE id = ?1");
  // No id is given, so SQLite assigns the new row's rowid.
  sqlite3_stmt* insert = Prepare("INSERT INTO cheat(title, memo, date) VALUES(?1, ?2, ?3)");
  int written = 0;
  for (const BenchRecord& r : issue) {
    sqlite3_bind_text(find, 1, r.title.data(), static_cast<int>(r.title.size()), SQLITE_STATIC);
    bool known = sqlite3_step(find) == SQLITE_ROW;
    int64_t id = known ? sqlite3_column_int64(find, 0) : 0;
    double date = known ? sqlite3_column_double(find, 1) : 0;
    sqlite3_reset(find);
    // A known title is written only when the issue's date is strictly later; an equal date is
    // skipped and not counted.
    if (known && !(r.date > date)) continue;
    // Both statements take the title (or id) as ?1, the memo as ?2 and the date as ?3.
    sqlite3_stmt* write = known ? update : insert;
    if (known) {
      sqlite3_bind_int64(update, 1, id);
    } else {
      sqlite3_bind_text(insert, 1, r.title.data(), static_cast<int>(r.title.size()), SQLITE_STATIC);
    }
    sqlite3_bind_text(write, 2, r.memo.data(), static_cast<int>(r.memo.size()), SQLITE_STATIC);
    sqlite3_bind_double(write, 3, r.date);
    Check(sqlite3_step(write), db_);
    sqlite3_reset(write);
    ++written;
  }
  sqlite3_finalize(find);
  sqlite3_finalize(update);
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
  return written;
}

}  // namespace hintarium::bench
