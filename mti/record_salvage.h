#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mti/rebuild_report.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

// A live record found in a damaged data file.
struct SalvagedRecord {
  int32_t number = 0;
  std::vector<uint8_t> image;  // record size bytes
};

// Everything a record-by-record read of a data file found.
struct DataFileScan {
  std::vector<SalvagedRecord> live;  // ascending record numbers
  std::vector<RebuildLoss> lost;     // damaged status bytes, a live record cut off at the end
  int32_t whole_records = 0;         // complete records in the file
};

// Reads the data file read-only, ignoring the free chain: a record whose byte 0 is 255 is
// free; one whose status bytes are all 0 or 1 is live; any other is lost. Throws Exception when
// the file cannot be opened.
DataFileScan ScanDataFile(const TableDefinition& def, const std::string& path);

}  // namespace hintarium::mti
