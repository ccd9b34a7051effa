#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace hintarium::tool {

// A table as every command names it: TABLE.mti, DB.edb TABLE or DB.edb:TABLE (commands that
// take a whole base also DB.edb or a folder).
struct TableArgument {
  std::string first;  // TABLE.mti, DB.edb, DB.edb:TABLE or a folder
  std::string table;  // the table of DB.edb, when given as a second argument
};

// Adds the positional arguments: `name` (required, described by `help`) and an optional TABLE.
void AddTableArgument(CLI::App& command, TableArgument& argument, const std::string& name,
                      const std::string& help);

// The one-argument form the export commands read: "DB.edb:TABLE" for "DB.edb TABLE".
std::string JoinedTableArgument(const TableArgument& argument);

// The database and table an .edb command names; a usage error when no table is named.
struct EdbTableName {
  std::string container, table;
};
EdbTableName EdbTableOf(const TableArgument& argument);

}  // namespace hintarium::tool
