#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace hintarium::tool {

// --initial-block HEX: the initial chaining block of the .edb ciphers for this run, in place of
// the setting EdbInitialBlock.
void AddInitialBlockOption(CLI::App& command);

// Runs a command that opens .edb databases as RunCommand does, after making the engine's ciphers
// start from --initial-block or, without it, the setting EdbInitialBlock. A malformed value is
// the command's error: nothing is opened.
void RunEdbCommand(const std::function<void()>& body);

}  // namespace hintarium::tool
