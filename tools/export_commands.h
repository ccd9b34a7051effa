#pragma once

#include <CLI/CLI.hpp>

namespace hintarium::tool {

// Registers "tables", "count", "schema" and "export".
void AddExportCommands(CLI::App& app);

}  // namespace hintarium::tool
