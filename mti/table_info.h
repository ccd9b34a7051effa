#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mti/index_pages.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

// What `hintarium-tool mti info` shows of a table.
struct TableInfo {
  TableDefinition definition;  // fields, indexes, record size, version
  TableHeaderRecord header;    // free count, first free, next auto-increment, change counter
  int32_t data_records = 0;    // records in the data file, live and free
  int32_t free_records = 0;
  int32_t live_records = 0;
  std::vector<int32_t> index_entries;  // entries of each index
  int32_t blob_block_size = 0;         // 0 without a blob file
  int32_t blob_blocks = 0;             // blocks of the blob file, the header block included
  int32_t blob_free_blocks = 0;
};

// Opens the table read-only, sharing it with every other opener, and reads its figures.
// Throws EDatabaseError with the dataset's open messages.
TableInfo ReadTableInfo(const std::string& definition_name);

}  // namespace hintarium::mti
