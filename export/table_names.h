#pragma once

#include <memory>
#include <string>

#include "export/edb_source.h"
#include "export/source_table.h"

namespace hintarium::exporting {

// The tables a command-line argument names:
//   TABLE.mti      one .mti table
//   FOLDER         every .mti table of the folder (a 2001/2002 base)
//   DB.edb:TABLE   one table of an .edb database
//   DB.edb         every table of an .edb database
// Extensions compare without regard to letter case. `options` open .edb databases and
// tables; their filter applies to .mti tables too.
std::unique_ptr<TableSource> OpenTables(const std::string& argument, const EdbOpenOptions& options);

}  // namespace hintarium::exporting
