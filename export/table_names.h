#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// Whether the name ends in ".edb", in any letter case.
bool IsEdbName(const std::string& name);

// "DB.edb:TABLE" split into the database and the table (which may be empty); std::nullopt
// for any other argument.
std::optional<std::pair<std::string, std::string>> SplitEdbTable(const std::string& argument);

}  // namespace hintarium::exporting
