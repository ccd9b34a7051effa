#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/field.h"

namespace hintarium::exporting {

// One field of an exported table; column i is the dataset's field i.
struct Column {
  std::string name;  // UTF-8
  FieldKind kind = FieldKind::String;
  int size = 0;                // characters for strings, 0 otherwise
  bool large_integer = false;  // integers beyond 32 bits
  std::string engine_type;     // the engine's type code (.mti) or type name (.edb)
};

// One key field of an index.
struct IndexKey {
  int column = 0;
  bool descending = false;
  bool case_insensitive = false;
};

struct Index {
  std::string name;  // UTF-8, may be empty
  std::vector<IndexKey> keys;
  bool unique = false;
};

// Fields and indexes of a table, named as they are in the exported SQL.
struct TableShape {
  std::string name;  // UTF-8
  std::vector<Column> columns;
  std::vector<Index> indexes;
};

// A table of either engine, open read-only, with its shape.
class SourceTable {
 public:
  virtual ~SourceTable() = default;
  virtual const TableShape& Shape() const = 0;
  // The records, in the order of the table's first index (under a filter: accepted ones).
  virtual Dataset& Rows() = 0;
};

// What opens tables of one engine: the tables of a base, or a single named one.
class TableSource {
 public:
  virtual ~TableSource() = default;
  // The tables' export names, in the order they are exported.
  virtual std::vector<std::string> TableNames() = 0;
  // Opens one of TableNames(); raises the engine's open message when it fails.
  virtual std::unique_ptr<SourceTable> OpenTable(const std::string& name) = 0;
};

// Date, Time and DateTime: values written as ISO 8601 text.
bool IsDateKind(FieldKind kind);

// Columns for the dataset's fields, with the engine's name for each field's type.
std::vector<Column> ColumnsOf(Dataset& rows,
                              const std::function<std::string(int field)>& engine_type);

// Index keys from ";"-separated field names (Windows-1252), matched case-insensitively
// against the dataset's fields; empty when a name is not a field (such an index is left out).
std::vector<IndexKey> KeysOf(Dataset& rows, const std::string& fields);

}  // namespace hintarium::exporting
