#include "tools/export_commands.h"

#include "tools/commands.h"

namespace hintarium::tool {

void AddExportCommands(CLI::App& app) {}

}  // namespace hintarium::tool
