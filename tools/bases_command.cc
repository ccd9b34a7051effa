/*
 * Prints each base version in the order the viewer probes them, with its installed state and
 * folder, and for an installed one the registry key that answered, converted from CP1252 to UTF-8.
 */
#include "tools/bases_command.h"

#include "data/text_codec.h"
#include "update/installed_base.h"

namespace hintarium::tool {

void PrintBases(const Registry& registry, std::ostream& out) {
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kViewer)) {
    InstalledBase base = ProbeInstalledBase(registry, version);
    out << ToolNameOf(version) << ' ' << (base.installed ? "installed" : "not-installed") << ' '
        << base.folder;
    if (base.installed) out << " (HKLM\\" << Cp1252ToUtf8(base.key) << ')';
    out << '\n';
  }
}

}  // namespace hintarium::tool
