#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace hintarium::tool {

// Registers every subcommand of hintarium-tool on the application.
void AddCommands(CLI::App& app);

// Runs a subcommand's body; an error prints its message and sets the exit code that
// ExitCodeOf gives for it (tools/exit_codes.h).
void RunCommand(const std::function<void()>& body);

// Sets the exit code from inside a body, as "check" does when it found faults.
void SetExitCode(int code);

// The exit code of the subcommand that ran.
int ExitCode();

}  // namespace hintarium::tool
