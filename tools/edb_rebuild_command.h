#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

#include "edb/tables/table_rebuild.h"

namespace hintarium::tool {

// Registers "edb rebuild" on the edb subcommand.
void AddEdbRebuildCommand(CLI::App& edb);

// Where the table went, how many records and blob values were saved and lost, and why.
void PrintRebuildReport(const edb::TRebuildReport& report, std::ostream& out);

}  // namespace hintarium::tool
