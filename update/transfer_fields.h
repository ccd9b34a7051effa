#pragma once

#include <cstdint>
#include <string>

#include "data/dataset.h"

namespace hintarium::transfer {

// Short forms of the field reads and writes the transfers make, by field name.
inline std::string Text(Dataset& table, const char* field) {
  return table.FieldByName(field).AsString();
}
inline double Date(Dataset& table, const char* field) {
  return table.FieldByName(field).AsDateTime();
}
inline double Number(Dataset& table, const char* field) {
  return table.FieldByName(field).AsFloat();
}
inline bool Empty(Dataset& table, const char* field) { return Text(table, field).empty(); }

inline void SetText(Dataset& table, const char* field, const std::string& value) {
  table.FieldByName(field).SetAsString(value);
}
inline void SetInteger(Dataset& table, const char* field, int64_t value) {
  table.FieldByName(field).SetAsInteger(value);
}
inline void SetFloat(Dataset& table, const char* field, double value) {
  table.FieldByName(field).SetAsFloat(value);
}
inline void SetDate(Dataset& table, const char* field, double day_number) {
  table.FieldByName(field).SetAsDateTime(day_number);
}

// True when the issue record's title is empty or blank: such a record is carried into no base.
inline bool Untitled(Dataset& issue) {
  return Text(issue, "Titel").find_first_not_of(" \t\r\n") == std::string::npos;
}

// Locates the issue record's title in `target`: exact and letter case significant.
inline bool LocateTitle(Dataset& target, Dataset& issue) {
  return target.Locate("titel", {Value::Text(Text(issue, "titel"))}, 0);
}

// Locates title and system in `target`, exact and letter case significant.
inline bool LocateTitleAndSystem(Dataset& target, Dataset& issue, const std::string& system) {
  return target.Locate("titel;system", {Value::Text(Text(issue, "titel")), Value::Text(system)}, 0);
}

}  // namespace hintarium::transfer
