#pragma once

#include <string>
#include <vector>

namespace hintarium::mti {

// Full consistency check of a table that no writer holds open: definition, data file size,
// record status bytes, the free-record chain, every index (order, completeness, directory,
// pages, prefixes) and the blob file (free chain, every chain, owners, unclaimed blocks).
// Returns one text per fault, empty when the table is consistent. Never writes and never throws.
std::vector<std::string> CheckTable(const std::string& definition_name);

}  // namespace hintarium::mti
