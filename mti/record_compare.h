#pragma once

#include <cstdint>

#include "mti/table_definition.h"

namespace hintarium::mti {

// Compares one field of two record images: status bytes first (null 0 below a value 1, the
// range-bound status 2 above everything), then the values by type. Strings compare at most
// size - 1 bytes (or `partial` bytes when it is above 0) as unsigned codes, folding ASCII
// letters when `case_insensitive`. Throws "Internal error in table operations" for a type
// that cannot be compared. Not negated for descending indexes.
int CompareField(const FieldDef& field, int field_number, const uint8_t* a, const uint8_t* b,
                 bool case_insensitive, int partial);

// Compares two record images by the key fields of index `index` with its options (descending
// negates); with `tie_break`, equal keys are compared again by index 0's key fields.
int CompareKeys(const TableDefinition& def, int index, const uint8_t* a, const uint8_t* b,
                bool tie_break);

}  // namespace hintarium::mti
