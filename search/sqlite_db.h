#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace hintarium::search {

// An SQLite failure; `code` is SQLite's primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // The file is not a database, or a damaged one.
  bool Damaged() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

 private:
  int code_;
};

class SqliteStatement;

// One connection. Every value a caller supplies goes in through bound parameters.
class SqliteDb {
 public:
  // Opens (creating when `create`) the file; ":memory:" for a database in memory.
  SqliteDb(const std::string& file, bool create);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements without parameters.
  void Exec(const std::string& sql);
  SqliteStatement Prepare(const std::string& sql);
  int64_t LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
  sqlite3* handle() const { return db_; }
  // Raises the connection's last error for result code `rc` unless it is SQLITE_OK.
  void Check(int rc) const;

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement; Step() returns true while there is a row.
class SqliteStatement {
 public:
  SqliteStatement(const SqliteDb& db, sqlite3_stmt* statement) : db_(&db), statement_(statement) {}
  SqliteStatement(SqliteStatement&&) noexcept = default;
  SqliteStatement& operator=(SqliteStatement&&) noexcept = default;

  SqliteStatement& Bind(int parameter, const std::string& text);
  SqliteStatement& Bind(int parameter, int64_t number);
  SqliteStatement& BindNull(int parameter);
  bool Step();
  // Clears the bindings too.
  void Reset();
  std::string Text(int column) const;
  int64_t Integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
  double Real(int column) const { return sqlite3_column_double(statement_.get(), column); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  const SqliteDb* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

}  // namespace hintarium::search
