#pragma once

#include <string>

#include "mti/table_definition.h"

namespace hintarium::mti {

// The definition file: 520-byte blocks, one header block, then one block per field and one
// per index, in that order. Byte layout: docs/formats.md, section 2.3.
inline constexpr int kDefinitionBlockSize = 520;

// Reads a definition file's bytes. Throws EMiniTbDBError for too many fields or indexes and
// for blocks that are missing or describe a record the data file cannot hold.
TableDefinition ParseDefinition(const std::string& bytes);
// The bytes of a definition file for `def`; bytes the layout leaves free are zero.
std::string SerializeDefinition(const TableDefinition& def);

}  // namespace hintarium::mti
