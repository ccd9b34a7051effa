#pragma once

#include <ostream>

#include "export/progress.h"
#include "export/source_table.h"
#include "export/sql_schema.h"

namespace hintarium::exporting {

// RFC 4180 CSV: a header row of the column names, then one row per record, lines ending in
// CR LF; a cell holding a comma, a quote, CR or LF is quoted, inner quotes doubled. Cells as
// ValueText gives them (memo line breaks stay inside the quotes).
void WriteCsv(SourceTable& table, std::ostream& out, const Progress& progress = nullptr);

// An SQL script that rebuilds the table: CREATE TABLE, one INSERT per record inside one
// transaction, then the indexes.
void WriteSqlScript(SourceTable& table, SqlDialect dialect, std::ostream& out,
                    const Progress& progress = nullptr);

// CREATE TABLE and CREATE INDEX statements of the table.
void WriteSchema(const TableShape& shape, SqlDialect dialect, std::ostream& out);

}  // namespace hintarium::exporting
