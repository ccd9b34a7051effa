#include "tools/mti_rebuild_command.h"

#include "tools/commands.h"

namespace hintarium::tool {

void AddMtiRebuildCommand(CLI::App& mti) {}

}  // namespace hintarium::tool
