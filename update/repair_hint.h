#pragma once

#include <string>
#include <vector>

#include "mti/table_damage.h"

namespace hintarium {

// True for an engine message that tells of a damaged table: the "may be corrupted" and
// "Suggest rebuild" kind, corrupted headers, checksum and CRC faults. A wrong
// password, a table held by another program and every other error are no damage.
bool IsDamageMessage(const std::string& message);

// The command that rebuilds the table `table` of the .edb database `container`.
std::string EdbRebuildCommand(const std::string& container, const std::string& table);

// `message` as it is, followed, when it tells of damage and there are `commands`, by a second
// paragraph naming the commands that repair the damaged table.
std::string WithRepairHint(const std::string& message, const std::vector<std::string>& commands);

}  // namespace hintarium
