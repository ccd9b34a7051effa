/*
 * Forwards the read-only table check of a closed .mti table to the shared mti checker.
 */
#include "update/base_tables.h"

#include "mti/table_check.h"

namespace hintarium {

using mti::CheckTable;

std::vector<std::string> BaseTables::CheckMtiTable(const std::string& path) {
  return CheckTable(path);
}

}  // namespace hintarium
