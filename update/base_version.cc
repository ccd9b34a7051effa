/*
 * Maps each base version to its registry key name, display name, command-line name and storage
 * through one table indexed by the enum value. It also gives each caller of the version probe its
 * own fixed order of all seven versions. InfoOf depends on kVersions listing the versions in enum
 * order, so a version added to the enum must go into the table at the same place.
 */
#include "update/base_version.h"

namespace hintarium {
namespace {

using V = BaseVersion;

struct VersionInfo {
  BaseVersion version;
  const char* key_name;
  const char* display_name;
  const char* tool_name;
  BaseStorage storage;
};

// Rows are in enum order because InfoOf indexes by the enum's integer value; k2002v2 is 2 and
// reads the third row. The display names keep their leading space.
constexpr VersionInfo kVersions[] = {
    {V::k2001, "Base2001", " Hintarium-Database 2001", "2001", BaseStorage::kMti},
    {V::k2002v1, "Base2002", " Hintarium-Database 2002 v1.0", "2002v1", BaseStorage::kMti},
    {V::k2002v2, "Base20022", " Hintarium-Database 2002 v2.0", "2002v2", BaseStorage::kMti},
    {V::k2003, "Base2003", " Hintarium-Database 2003", "2003", BaseStorage::kEdb},
    {V::k2004, "Base2004", " Hintarium-Database 2004", "2004", BaseStorage::kEdb},
    {V::k2005, "Base2005", " Hintarium-Database 2005", "2005", BaseStorage::kEdb},
    {V::k2006, "Base2006", " Hintarium-Database 2006", "2006", BaseStorage::kEdb},
};

const VersionInfo& InfoOf(BaseVersion version) { return kVersions[static_cast<int>(version)]; }

// The start dialog probes 2002 v1 last; the update runs probe 2003 last.
constexpr ProbeOrder kStartDialogOrder = {V::k2001, V::k2002v2, V::k2003,  V::k2004,
                                          V::k2005, V::k2006,   V::k2002v1};
constexpr ProbeOrder kViewerOrder = {V::k2001, V::k2002v1, V::k2002v2, V::k2003,
                                     V::k2004, V::k2005,   V::k2006};
constexpr ProbeOrder kDirectUpdateOrder = {V::k2001, V::k2002v1, V::k2002v2, V::k2004,
                                           V::k2005, V::k2006,   V::k2003};
constexpr ProbeOrder kUpdateButtonOrder = {V::k2001,   V::k2004,   V::k2005, V::k2006,
                                           V::k2002v1, V::k2002v2, V::k2003};

}  // namespace

const ProbeOrder& ProbeOrderOf(ProbeCaller caller) {
  switch (caller) {
    case ProbeCaller::kStartDialog:
      return kStartDialogOrder;
    case ProbeCaller::kViewer:
      return kViewerOrder;
    case ProbeCaller::kDirectUpdate:
      return kDirectUpdateOrder;
    case ProbeCaller::kUpdateButton:
      // kUpdateButton breaks out, so the return after the switch also serves any value outside the
      // enum.
      break;
  }
  return kUpdateButtonOrder;
}

std::string RegistryKeyOf(BaseVersion version) {
  return std::string("SOFTWARE\\hintarium\\") + InfoOf(version).key_name;
}

std::string_view DisplayNameOf(BaseVersion version) { return InfoOf(version).display_name; }

std::string_view ToolNameOf(BaseVersion version) { return InfoOf(version).tool_name; }

// A linear, case-sensitive match on the exact tool name: "2002v2" gives k2002v2, while "2002V2"
// gives nothing.
std::optional<BaseVersion> BaseVersionFromToolName(std::string_view name) {
  for (const VersionInfo& info : kVersions) {
    if (name == info.tool_name) return info.version;
  }
  return std::nullopt;
}

BaseStorage StorageOf(BaseVersion version) { return InfoOf(version).storage; }

}  // namespace hintarium
