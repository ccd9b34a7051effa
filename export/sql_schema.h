#pragma once

#include <string>
#include <vector>

#include "export/source_table.h"

namespace hintarium::exporting {

enum class SqlDialect { Sqlite, Postgres };

// "sqlite" or "postgres"; anything else raises.
SqlDialect DialectNamed(const std::string& name);

// The name as it stands when it is a plain identifier ([A-Za-z_][A-Za-z0-9_]*, no reserved
// word; for postgres also no upper-case letter, which it would fold), else in double quotes
// with inner quotes doubled.
std::string QuoteIdentifier(const std::string& name, SqlDialect dialect);

// The column type: text and memos TEXT (postgres: VARCHAR(n) for strings), integers and
// booleans INTEGER (postgres: BIGINT for 64-bit ones), floats and currency REAL (postgres:
// DOUBLE PRECISION), dates TEXT, blobs BLOB (postgres: BYTEA).
std::string ColumnType(const Column& column, SqlDialect dialect);

// CREATE TABLE with one line per column; date columns carry a comment on their text form.
std::string CreateTableSql(const TableShape& shape, SqlDialect dialect);

// One CREATE [UNIQUE] INDEX per index, named "<table>_<index>" (index names are shared by
// all tables of an SQL database); case-insensitive text keys COLLATE NOCASE (postgres:
// lower()).
std::vector<std::string> CreateIndexSql(const TableShape& shape, SqlDialect dialect);

}  // namespace hintarium::exporting
