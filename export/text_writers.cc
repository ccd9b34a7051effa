/*
 * Writes one table as CSV, as a full SQL script or as schema only. The SQL writers take their
 * statements from CreateTableSql and CreateIndexSql and their values from SqlLiteral; the CSV
 * writer takes its cells from ValueText. Both record writers walk the rows through EachRecord,
 * which reports progress.
 */
#include "export/text_writers.h"

#include "export/value_text.h"

namespace hintarium::exporting {
namespace {

// Quotes only when needed: abc stays bare, a"b becomes "a""b", and a memo with a line break keeps
// the break inside the quotes.
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string cell = "\"";
  for (char c : text) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
  return cell + "\"";
}

// Calls `row` for every record, reporting progress after each.
template <typename Row>
void EachRecord(SourceTable& table, const Progress& progress, Row row) {
  Dataset& rows = table.Rows();
  // done counts 1, 2, … as records pass, against a total that is read once before the walk.
  const int total = rows.RecordCount();
  int done = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    row(rows);
    if (progress) progress(table.Shape().name, ++done, total);
  }
}

}  // namespace

void WriteCsv(SourceTable& table, std::ostream& out, const Progress& progress) {
  const TableShape& shape = table.Shape();
  for (size_t i = 0; i < shape.columns.size(); ++i)
    out << (i ? "," : "") << CsvCell(shape.columns[i].name);
  out << "\r\n";
  EachRecord(table, progress, [&](Dataset& rows) {
    for (size_t i = 0; i < shape.columns.size(); ++i) {
      Field& field = rows.FieldAt(static_cast<int>(i));
      out << (i ? "," : "") << CsvCell(ValueText(field.GetValue(), shape.columns[i].kind));
    }
    out << "\r\n";
  });
}

void WriteSchema(const TableShape& shape, SqlDialect dialect, std::ostream& out) {
  out << CreateTableSql(shape, dialect);
  for (const std::string& statement : CreateIndexSql(shape, dialect)) out << statement;
}

void WriteSqlScript(SourceTable& table, SqlDialect dialect, std::ostream& out,
                    const Progress& progress) {
  const TableShape& shape = table.Shape();
  out << CreateTableSql(shape, dialect);
  // The column list is quoted and built once, then repeated for every record.
  std::string insert = "INSERT INTO " + QuoteIdentifier(shape.name, dialect) + " (";
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    insert += (i ? ", " : "") + QuoteIdentifier(shape.columns[i].name, dialect);
  }
  insert += ") VALUES (";
  out << "BEGIN;\n";
  EachRecord(table, progress, [&](Dataset& rows) {
    out << insert;
    for (size_t i = 0; i < shape.columns.size(); ++i) {
      Field& field = rows.FieldAt(static_cast<int>(i));
      out << (i ? ", " : "") << SqlLiteral(field.GetValue(), shape.columns[i].kind, dialect);
    }
    out << ");\n";
  });
  // The indexes follow the COMMIT, so every insert runs before any index exists.
  out << "COMMIT;\n";
  for (const std::string& statement : CreateIndexSql(shape, dialect)) out << statement;
}

}  // namespace hintarium::exporting
