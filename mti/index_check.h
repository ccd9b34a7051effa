#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mti/index_file.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

// What the consistency check needs from the table for one index.
struct IndexCheckSource {
  // Reads the image of a live record; false when the number is out of the file or free.
  std::function<bool(int32_t record, std::vector<uint8_t>* image)> read_record;
  // Compares two record images in the index's order with the tie-break on index 0's key.
  std::function<int(const uint8_t* a, const uint8_t* b)> compare;
  // The live records of the data file, ascending; each must be listed exactly once.
  std::vector<int32_t> live_records;
};

// Checks the two files of index `index` without opening them for writing: page 0 and the free
// chain, the directory against the pages, page counts, every page either used or free, record
// order, key prefixes (large format) and completeness. Returns one text per fault (empty when
// consistent), each starting with "Index <name>: ". Never throws on damaged files.
std::vector<std::string> CheckIndexFiles(const TableDefinition& def, int index,
                                         const IndexFileNames& files,
                                         const IndexCheckSource& source);

}  // namespace hintarium::mti
