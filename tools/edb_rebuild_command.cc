#include "tools/edb_rebuild_command.h"

#include "tools/commands.h"

namespace hintarium::tool {

void AddEdbRebuildCommand(CLI::App& edb) {}

}  // namespace hintarium::tool
