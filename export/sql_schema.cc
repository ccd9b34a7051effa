/*
 * Turns a table's shape into SQL for either dialect. QuoteIdentifier leaves a name bare only when
 * neither dialect could misread it, ColumnType picks each column's type, and CreateTableSql and
 * CreateIndexSql put the statements together. The script writers and the SQLite export call
 * CreateTableSql before any rows and CreateIndexSql after them. Nothing here keeps state; each
 * result depends only on the shape and the dialect.
 */
#include "export/sql_schema.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "data/exception.h"
#include "export/value_text.h"

namespace hintarium::exporting {
namespace {

// Words that may not stand bare as a name in either dialect (upper case).
constexpr std::string_view kReserved[] = {"ABORT",
                                          "ACTION",
                                          "ADD",
                                          "ALL",
                                          "ALTER",
                                          "ANALYZE",
                                          "AND",
                                          "ANY",
                                          "AS",
                                          "ASC",
                                          "AUTOINCREMENT",
                                          "BEGIN",
                                          "BETWEEN",
                                          "BOTH",
                                          "BY",
                                          "CASE",
                                          "CAST",
                                          "CHECK",
                                          "COLLATE",
                                          "COLUMN",
                                          "COMMIT",
                                          "CONSTRAINT",
                                          "CREATE",
                                          "CROSS",
                                          "CURRENT",
                                          "CURRENT_DATE",
                                          "CURRENT_TIME",
                                          "CURRENT_TIMESTAMP",
                                          "DEFAULT",
                                          "DEFERRABLE",
                                          "DELETE",
                                          "DESC",
                                          "DISTINCT",
                                          "DO",
                                          "DROP",
                                          "ELSE",
                                          "END",
                                          "ESCAPE",
                                          "EXCEPT",
                                          "EXISTS",
                                          "FALSE",
                                          "FOR",
                                          "FOREIGN",
                                          "FROM",
                                          "FULL",
                                          "GLOB",
                                          "GRANT",
                                          "GROUP",
                                          "HAVING",
                                          "IN",
                                          "INDEX",
                                          "INNER",
                                          "INSERT",
                                          "INTERSECT",
                                          "INTO",
                                          "IS",
                                          "ISNULL",
                                          "JOIN",
                                          "LEADING",
                                          "LEFT",
                                          "LIKE",
                                          "LIMIT",
                                          "NATURAL",
                                          "NOT",
                                          "NOTNULL",
                                          "NULL",
                                          "OFFSET",
                                          "ON",
                                          "OR",
                                          "ORDER",
                                          "OUTER",
                                          "PRIMARY",
                                          "REFERENCES",
                                          "RIGHT",
                                          "ROWID",
                                          "SELECT",
                                          "TABLE",
                                          "THEN",
                                          "TO",
                                          "TRAILING",
                                          "TRUE",
                                          "UNION",
                                          "UNIQUE",
                                          "UPDATE",
                                          "USER",
                                          "USING",
                                          "VALUES",
                                          "WHEN",
                                          "WHERE",
                                          "WITH"};

// Upper-cases the name with std::toupper and searches kReserved linearly, so "order", "Order" and
// "ORDER" all count as reserved.
bool Reserved(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return std::find(std::begin(kReserved), std::end(kReserved), upper) != std::end(kReserved);
}

// A name is plain only when it is non-empty, does not start with a digit and holds only ASCII
// letters, digits and underscores. For postgres an upper-case letter also rules it out, since an
// unquoted "Titel" would be folded to "titel". Example: "_x1" passes in both dialects, "Titel"
// only for sqlite, and "2nd" fails on its first byte.
bool PlainIdentifier(const std::string& name, SqlDialect dialect) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // Testing u >= 0x80 first keeps std::isalnum from accepting locale letters, so a UTF-8 name
    // such as "Größe" is always quoted.
    if (u >= 0x80 || !(std::isalnum(u) || c == '_')) return false;
    if (dialect == SqlDialect::Postgres && std::isupper(u)) return false;
  }
  // A name made only of valid characters is still quoted when it is a reserved word, so "update"
  // becomes "update" in double quotes.
  return !Reserved(name);
}

bool IsText(FieldKind kind) { return kind == FieldKind::String || kind == FieldKind::Memo; }

// Only called for date kinds, because CreateTableSql checks IsDateKind first; every kind other
// than Date and Time reads as "date-time".
std::string KindWord(FieldKind kind) {
  return kind == FieldKind::Date ? "date" : kind == FieldKind::Time ? "time" : "date-time";
}

}  // namespace

SqlDialect DialectNamed(const std::string& name) {
  if (name == "sqlite") return SqlDialect::Sqlite;
  if (name == "postgres") return SqlDialect::Postgres;
  throw Exception("Unknown SQL dialect \"" + name + "\" (sqlite or postgres)");
}

// Inside the quotes a double quote is doubled, so a"b becomes "a""b". Every other byte, spaces and
// semicolons included, is copied as it is, so a name like a;DROP TABLE x stays one quoted
// identifier.
std::string QuoteIdentifier(const std::string& name, SqlDialect dialect) {
  if (PlainIdentifier(name, dialect)) return name;
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Postgres gets sized or wider types where the shape records them: a String of size 80 becomes
// VARCHAR(80), size 0 stays TEXT, and large_integer turns Integer or AutoInc into BIGINT. SQLite
// only ever gets TEXT, INTEGER, REAL or BLOB.
std::string ColumnType(const Column& column, SqlDialect dialect) {
  const bool pg = dialect == SqlDialect::Postgres;
  switch (column.kind) {
    case FieldKind::String:
      return pg && column.size > 0 ? "VARCHAR(" + std::to_string(column.size) + ")" : "TEXT";
    case FieldKind::Memo:
      return "TEXT";
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return pg && column.large_integer ? "BIGINT" : "INTEGER";
    case FieldKind::Boolean:
      // Booleans are stored as 0 or 1, which matches the column comment CreateTableSql writes and
      // the values that Bind and SqlLiteral produce.
      return "INTEGER";
    case FieldKind::Float:
    case FieldKind::Currency:
      return pg ? "DOUBLE PRECISION" : "REAL";
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
      return "TEXT";
    case FieldKind::Blob:
    case FieldKind::Bytes:
      return pg ? "BYTEA" : "BLOB";
  }
  // Reached only for a kind value outside the listed enumerators; such a column falls back to
  // TEXT.
  return "TEXT";
}

// Writes one line per column: a comma after every column but the last, then any type note as an
// SQL line comment. The comma has to come before the note, because everything after "--" up to the
// line end is ignored. Example, a Date column d followed by another column: "  d TEXT,  -- date as
// ISO 8601 text YYYY-MM-DD, local time".
std::string CreateTableSql(const TableShape& shape, SqlDialect dialect) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(shape.name, dialect) + " (\n";
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    const Column& column = shape.columns[i];
    sql += "  " + QuoteIdentifier(column.name, dialect) + " " + ColumnType(column, dialect);
    if (i + 1 < shape.columns.size()) sql += ",";
    if (IsDateKind(column.kind))
      sql += "  -- " + KindWord(column.kind) + " as ISO 8601 text " +
             DayNumberPattern(column.kind) + ", local time";
    if (column.kind == FieldKind::Boolean) sql += "  -- boolean: 0 or 1";
    // The newline ends any line comment, so the next column is parsed again.
    sql += "\n";
  }
  return sql + ");\n";
}

// Each index name starts with the table name because index names share one namespace in an SQL
// database. An unnamed index takes its position instead, so the first index of table cheat, if
// unnamed, becomes cheat_0. The joined name is quoted as a whole, as in "cheat_By Title".
std::vector<std::string> CreateIndexSql(const TableShape& shape, SqlDialect dialect) {
  std::vector<std::string> statements;
  for (size_t n = 0; n < shape.indexes.size(); ++n) {
    const Index& index = shape.indexes[n];
    std::string name = shape.name + "_" + (index.name.empty() ? std::to_string(n) : index.name);
    std::string sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                      QuoteIdentifier(name, dialect) + " ON " +
                      QuoteIdentifier(shape.name, dialect) + " (";
    for (size_t k = 0; k < index.keys.size(); ++k) {
      const IndexKey& key = index.keys[k];
      // key.column is used unchecked as a position in shape.columns, so every key must name an
      // existing column.
      const Column& column = shape.columns[static_cast<size_t>(key.column)];
      std::string term = QuoteIdentifier(column.name, dialect);
      // Case-insensitivity applies only to String and Memo columns; for other kinds the flag is
      // ignored. SQLite gets a collation on the column, postgres an expression index such as
      // lower("Titel").
      if (key.case_insensitive && IsText(column.kind)) {
        term = dialect == SqlDialect::Sqlite ? term + " COLLATE NOCASE" : "lower(" + term + ")";
      }
      sql += (k ? ", " : "") + term + (key.descending ? " DESC" : "");
    }
    statements.push_back(sql + ");\n");
  }
  return statements;
}

}  // namespace hintarium::exporting
