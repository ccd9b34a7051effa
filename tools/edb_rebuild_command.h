#pragma once

#include <CLI/CLI.hpp>

namespace hintarium::tool {

// Registers "edb rebuild" on the edb subcommand.
void AddEdbRebuildCommand(CLI::App& edb);

}  // namespace hintarium::tool
