#pragma once

#include <string>

#include "data/field.h"
#include "data/value.h"
#include "export/sql_schema.h"

namespace hintarium::exporting {

// A value as CSV shows it: text and memos as UTF-8, numbers in the shortest form that reads
// back the same, booleans "true"/"false", dates "YYYY-MM-DDTHH:MM:SS.mmm", blobs as Base64;
// null as "".
std::string ValueText(const Value& value, FieldKind kind);

// A value as an SQL literal: NULL, a number (not-a-number and infinities become NULL),
// booleans 0/1, quoted UTF-8 text with quotes doubled, blobs X'hex' (postgres '\x..'::bytea).
std::string SqlLiteral(const Value& value, FieldKind kind, SqlDialect dialect);

// The shortest decimal form of a double that reads back the same.
std::string NumberText(double value);

}  // namespace hintarium::exporting
