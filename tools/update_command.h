#pragma once

#include <ostream>
#include <string>

namespace hintarium::tool {

// Runs the update without windows: a progress bar on the terminal and one line per base.
// Returns the exit code (tools/exit_codes.h): 0 when the run reached its end, 1 when a
// transfer failed, 3 when a running copy of a base program holds its base and refused the run.
int RunUpdateCommand(const std::string& registry_file, const std::string& issue_folder, const std::string& order,
                     std::ostream& out, std::ostream& err);

}  // namespace hintarium::tool
