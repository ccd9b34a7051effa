#pragma once

#include <string>

namespace hintarium::mti {

// The message of a fault found in a table's files: names the table, the fault and the
// command that rebuilds the table from what can still be read.
std::string TableDamageMessage(const std::string& definition_name, const std::string& fault);
// The command that rebuilds the .mti table `definition_name`.
std::string MtiRebuildCommand(const std::string& definition_name);

}  // namespace hintarium::mti
