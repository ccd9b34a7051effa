/*
 * Copies every table of a source into a new SQLite file through the C API. ExportToSqlite opens
 * one connection on an OutputFile's temporary path and starts a single transaction. It then hands
 * each opened table to CopyTable, which creates the table, inserts the records through one
 * prepared statement and builds the indexes. Connection turns every failing call into an
 * Exception, which skips file.Commit, so the target is renamed into place only after COMMIT.
 */
#include "export/sqlite_export.h"

#include <sqlite3.h>

#include <memory>

#include "data/exception.h"
#include "data/text_codec.h"
#include "export/output_file.h"
#include "export/sql_schema.h"
#include "export/value_text.h"

namespace hintarium::exporting {
namespace {

// One SQLite connection on a file, closed with the object.
class Connection {
 public:
  explicit Connection(const std::string& file) {
    // Without SQLITE_OPEN_CREATE the open fails unless a file already exists at this path.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail();
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail();
    return statement;
  }
  // SQLITE_DONE counts as success because sqlite3_step returns it once an INSERT has run; any
  // other code, SQLITE_ROW included, raises.
  void Check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) Fail();
  }
  [[noreturn]] void Fail() { throw Exception(std::string("SQLite: ") + sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_ = nullptr;
};

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Parameters are numbered from 1. Text and blobs are bound with SQLITE_TRANSIENT, so SQLite copies
// them before the local string is destroyed at return. A null binds NULL whatever the kind. String
// and Memo fall out of the switch and are converted from Windows-1252 to UTF-8.
int Bind(sqlite3_stmt* statement, int parameter, const Value& value, FieldKind kind) {
  if (value.IsNull()) return sqlite3_bind_null(statement, parameter);
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return sqlite3_bind_int64(statement, parameter, value.AsInteger());
    case FieldKind::Float:
    case FieldKind::Currency:
      return sqlite3_bind_double(statement, parameter, value.AsFloat());
    case FieldKind::Boolean:
      return sqlite3_bind_int(statement, parameter, value.AsBoolean() ? 1 : 0);
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
      std::string text = ValueText(value, kind);
      return sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    case FieldKind::Blob:
    case FieldKind::Bytes: {
      std::string bytes = value.AsText();
      return sqlite3_bind_blob64(statement, parameter, bytes.data(), bytes.size(),
                                 SQLITE_TRANSIENT);
    }
    case FieldKind::String:
    case FieldKind::Memo:
      break;
  }
  std::string text = Cp1252ToUtf8(value.AsText());
  return sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
}

// There is no column list: the placeholders fill the columns in the order CreateTableSql declared
// them, so three columns give VALUES (?, ?, ?).
std::string InsertSql(const TableShape& shape) {
  std::string sql = "INSERT INTO " + QuoteIdentifier(shape.name, SqlDialect::Sqlite) + " VALUES (";
  for (size_t i = 0; i < shape.columns.size(); ++i) sql += (i ? ", ?" : "?");
  return sql + ")";
}

void CopyTable(Connection& db, SourceTable& table, const Progress& progress) {
  const TableShape& shape = table.Shape();
  db.Exec(CreateTableSql(shape, SqlDialect::Sqlite));
  Statement insert(db.Prepare(InsertSql(shape)));
  Dataset& rows = table.Rows();
  const int total = rows.RecordCount();
  int done = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (size_t i = 0; i < shape.columns.size(); ++i) {
      const int parameter = static_cast<int>(i) + 1;
      db.Check(Bind(insert.get(), parameter, rows.FieldAt(static_cast<int>(i)).GetValue(),
                    shape.columns[i].kind));
    }
    db.Check(sqlite3_step(insert.get()));
    // The reset lets the same statement run for the next record. Its bindings remain, but every
    // column is bound again anyway.
    sqlite3_reset(insert.get());
    if (progress) progress(shape.name, ++done, total);
  }
  // Indexes come after the rows, so the inserts do not update them; a UNIQUE index over duplicate
  // records fails here and aborts the whole export.
  for (const std::string& statement : CreateIndexSql(shape, SqlDialect::Sqlite)) db.Exec(statement);
}

}  // namespace

void ExportToSqlite(TableSource& source, const std::string& target, bool replace,
                    const Progress& progress) {
  OutputFile file(target, replace);
  {
    // This block closes the connection before Commit renames the file.
    Connection db(file.TemporaryPath());
    // The file is thrown away on any failure, so SQLite keeps no journal of its own.
    db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
    for (const std::string& name : source.TableNames())
      CopyTable(db, *source.OpenTable(name), progress);
    db.Exec("COMMIT");
  }
  file.Commit();
}

}  // namespace hintarium::exporting
