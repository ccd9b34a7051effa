/*
 * Thin wrappers over the SQLite C API that turn every failing result into a SqliteError. SqliteDb
 * opens the file and owns the connection; Prepare hands out SqliteStatement objects tied to it,
 * whose Bind calls chain and whose Step returns true for each row and false when done. Error codes
 * are reduced to their low byte, the primary result code.
 */
#include "search/sqlite_db.h"

namespace hintarium::search {

SqliteDb::SqliteDb(const std::string& file, bool create) {
  // The connection is serialized, and a missing file is created only when create is set; otherwise
  // opening a missing file fails.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A handle can come back even on failure and then carries the message; without one, the
    // message comes from the code alone.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc & 0xff, "SQLite: " + message);
  }
  // Primary codes only, so callers such as the SQLITE_ERROR check in WithPlainWordsFallback
  // compare against the plain codes.
  sqlite3_extended_result_codes(db_, 0);
  // A lock held by another connection is waited on for up to 5000 ms before the call fails as
  // busy.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::Check(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError(rc & 0xff, std::string("SQLite: ") + sqlite3_errmsg(db_));
}

void SqliteDb::Exec(const std::string& sql) {
  Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr));
}

SqliteStatement SqliteDb::Prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr));
  return SqliteStatement(*this, statement);
}

SqliteStatement& SqliteStatement::Bind(int parameter, const std::string& text) {
  // SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary string may be bound and freed right
  // away.
  db_->Check(sqlite3_bind_text64(statement_.get(), parameter, text.data(), text.size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int parameter, int64_t number) {
  db_->Check(sqlite3_bind_int64(statement_.get(), parameter, number));
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int parameter) {
  db_->Check(sqlite3_bind_null(statement_.get(), parameter));
  return *this;
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The reset returns the error of the failed step; if it reports OK, the step's own code is
  // raised instead.
  int code = sqlite3_reset(statement_.get());
  db_->Check(code != SQLITE_OK ? code : rc);
  return false;
}

void SqliteStatement::Reset() {
  // Bindings are cleared too, so a parameter that isn't bound again on the next run is NULL.
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (text == nullptr) return {};
  // The length comes from sqlite3_column_bytes, read after the text, so embedded zero bytes are
  // kept.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

}  // namespace hintarium::search
