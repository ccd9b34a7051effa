#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::mti {

// A record or value of a damaged table that a rebuild could not carry over as it was.
struct RebuildLoss {
  int32_t record = -1;     // record number in the damaged data file
  int field = -1;          // 0-based field number; -1 for the whole record
  std::string field_name;  // empty for the whole record
  std::string reason;
};

// What a rebuild saved and what it could not.
struct RebuildReport {
  std::string table;  // definition file of the rebuilt table
  int32_t records_saved = 0;
  int32_t blob_values_saved = 0;
  std::vector<RebuildLoss> records_lost;  // ascending record numbers
  // Blob values that could not be followed, and key values no index can order (stored null).
  std::vector<RebuildLoss> values_lost;
  // Records whose auto-increment field got a new number (the reason names it).
  std::vector<RebuildLoss> renumbered;
  int32_t next_auto_inc = 0;  // in the rebuilt table's header
};

}  // namespace hintarium::mti
