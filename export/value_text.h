#pragma once

#include <string>

#include "data/day_number.h"
#include "data/field.h"
#include "data/value.h"
#include "export/sql_schema.h"

namespace hintarium::exporting {

// A value as CSV, JSON and SQL show it: text and memos as UTF-8, numbers in the shortest form
// that reads back the same, booleans "true"/"false", a Date "YYYY-MM-DD", a Time
// "HH:MM:SS.mmm", a date-time "YYYY-MM-DDTHH:MM:SS.mmm", blobs as Base64; null as "".
std::string ValueText(const Value& value, FieldKind kind);

// The inverse for text, memo, date and blob kinds (UTF-8 in, Windows-1252 stored); raises an
// error naming the expected form when the text does not fit the kind.
Value TextValue(const std::string& text, FieldKind kind);

// The text form of the values of a Date, Time or DateTime field, and its pattern
// ("YYYY-MM-DD", "HH:MM:SS.mmm", "YYYY-MM-DDTHH:MM:SS.mmm").
DayNumberForm DayNumberFormOf(FieldKind kind);
std::string DayNumberPattern(FieldKind kind);

// A value as an SQL literal: NULL, a number (not-a-number and infinities become NULL),
// booleans 0/1, quoted UTF-8 text with quotes doubled, blobs X'hex' (postgres '\x..'::bytea).
std::string SqlLiteral(const Value& value, FieldKind kind, SqlDialect dialect);

// The shortest decimal form of a double that reads back the same.
std::string NumberText(double value);

}  // namespace hintarium::exporting
