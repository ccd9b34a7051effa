#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

#include "mti/rebuild_report.h"

namespace hintarium::tool {

// Registers "mti rebuild" on the mti subcommand.
void AddMtiRebuildCommand(CLI::App& mti);

// The figures of a rebuild, then one line per lost record, lost value and renumbered record.
void PrintMtiRebuild(const mti::RebuildReport& report, std::ostream& out);

}  // namespace hintarium::tool
