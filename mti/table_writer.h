#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mti/table_definition.h"

namespace hintarium::mti {

// A field of a new table.
struct TableSchemaField {
  std::string name;
  char type = 'S';  // type code letter
  int size = 0;     // declared size; strings: maximum characters + 1; 0: the type's width
  bool required = false;
  std::optional<std::string> default_value, min_value, max_value;
};

// An index of a new table; key fields by name, options as index option bits.
struct TableSchemaIndex {
  std::string name;
  std::vector<std::string> fields;
  int options = 0;
};

// What a new table looks like. Index 0 is the primary index.
struct TableSchema {
  double version = 5.0;
  int blob_block_size = 512;
  std::vector<TableSchemaField> fields;
  std::vector<TableSchemaIndex> indexes;
};

// The definition of a new table: values laid out after the status bytes in field order, the
// record at least 8 bytes, the blob flag set when a field lives in the blob file. Throws
// Exception("Invalid table schema: ...") for a schema the format cannot hold.
TableDefinition BuildDefinition(const TableSchema& schema);

// Creates an empty table family: the definition file, an empty data file, the index files and
// (with blob fields) a blob file holding only its header block. Replaces files that exist.
void CreateTable(const std::string& definition_name, const TableSchema& schema);

}  // namespace hintarium::mti
