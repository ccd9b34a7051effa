#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace hintarium {

// The database products whose installed bases an issue is merged into.
enum class BaseVersion { k2001, k2002v1, k2002v2, k2003, k2004, k2005, k2006 };

// How a base is stored in its folder.
enum class BaseStorage {
  kMti,  // .mti tables: "cheat.mti", "new.mti" (2001) or "cheat.mti", "walk.mti", "konsole.mti"
  kEdb,  // the single-file database "hintarium.edb"
};

// One order in which a caller probes all seven versions.
using ProbeOrder = std::array<BaseVersion, 7>;

// The callers of the probe; each has its own order.
enum class ProbeCaller { kStartDialog, kViewer, kDirectUpdate, kUpdateButton };

// The order in which `caller` probes the versions.
const ProbeOrder& ProbeOrderOf(ProbeCaller caller);

// The version's registry key below HKEY_LOCAL_MACHINE, as "SOFTWARE\hintarium\Base2002".
std::string RegistryKeyOf(BaseVersion version);
// The name of the version in the viewer's installed list, as " Hintarium-Database 2002 v1.0".
std::string_view DisplayNameOf(BaseVersion version);
// The version as the command-line tool writes it: 2001 2002v1 2002v2 2003 2004 2005 2006.
std::string_view ToolNameOf(BaseVersion version);
// The version a tool name stands for.
std::optional<BaseVersion> BaseVersionFromToolName(std::string_view name);
BaseStorage StorageOf(BaseVersion version);

}  // namespace hintarium
