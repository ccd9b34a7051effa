#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace hintarium::tool {

// Registers every subcommand of hintarium-tool on the application.
void AddCommands(CLI::App& app);

// Runs a subcommand's body; an error prints its message and makes the exit code 1.
void RunCommand(const std::function<void()>& body);

// Sets the exit code a subcommand's body decided on.
void SetExitCode(int code);

// The exit code of the subcommand that ran: 0, or 1 after an error was printed.
int ExitCode();

}  // namespace hintarium::tool
