#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace hintarium::tool {

// A password option (--password, --table-password) of a command that opens .edb databases. The
// terminal gives UTF-8; the database compares the password's Windows-1252 bytes, as it stores
// every text, so the value is converted before it is used.
CLI::Option* AddPasswordOption(CLI::App& command, const std::string& name, std::string& password,
                               const std::string& description);

}  // namespace hintarium::tool
