#pragma once

#include <memory>
#include <string>

#include "export/source_table.h"

namespace hintarium::exporting {

// The .mti tables a path names: one definition file ("cheat.mti"), or every .mti table of a
// folder. A table's export name is its file name without the extension. A non-empty
// `filter` (an .mti filter expression, UTF-8) limits the records.
std::unique_ptr<TableSource> MtiTables(const std::string& path, const std::string& filter);

}  // namespace hintarium::exporting
