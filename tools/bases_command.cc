#include "tools/bases_command.h"

#include "update/installed_base.h"

namespace hintarium::tool {

void PrintBases(const Registry& registry, std::ostream& out) {
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kViewer)) {
    InstalledBase base = ProbeInstalledBase(registry, version);
    out << ToolNameOf(version) << ' ' << (base.installed ? "installed" : "not-installed") << ' ' << base.folder
        << '\n';
  }
}

}  // namespace hintarium::tool
