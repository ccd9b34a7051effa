#pragma once

#include <CLI/CLI.hpp>

namespace hintarium::tool {

// Registers "mti rebuild" on the mti subcommand.
void AddMtiRebuildCommand(CLI::App& mti);

}  // namespace hintarium::tool
