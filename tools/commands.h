#pragma once

#include <CLI/CLI.hpp>

namespace hintarium::tool {

// Registers every subcommand of hintarium-tool on the application.
void AddCommands(CLI::App& app);

// The exit code of the subcommand that ran: 0, or 1 after an error was printed.
int ExitCode();

}  // namespace hintarium::tool
