#pragma once

#include <ostream>
#include <string>

namespace hintarium::tool {

// Runs the update without windows: a progress bar on the terminal, one line per base updated
// and, at the end, the bases not found or not updated with the reason. Returns the exit code
// (tools/exit_codes.h): 0 when every base that is there was updated (a folder that no longer
// exists is only listed), 1 when a base that is there could not be updated or the issue is
// damaged, 3 when a running copy of a base program holds its base and refused the run. With
// `recover_only`, only completes or rolls back what interrupted updates left and says so (1
// when that failed for a base).
int RunUpdateCommand(const std::string& registry_file, const std::string& issue_folder,
                     const std::string& order, std::ostream& out, std::ostream& err,
                     bool recover_only = false);

}  // namespace hintarium::tool
