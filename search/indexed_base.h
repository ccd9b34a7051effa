#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "update/base_version.h"

namespace hintarium::search {

// What a record is, as the index and its filters name it.
enum class RecordKind { kCheat, kWalk, kConsole };

// "cheat", "walk", "console".
std::string_view KindName(RecordKind kind);
std::optional<RecordKind> KindFromName(std::string_view name);

// The name the index gives the current issue beside the bases' versions.
inline constexpr std::string_view kIssueName = "issue";

// One table of a base and what its records are.
struct IndexedTable {
  std::string name;  // "cheat.mti" of a folder, or "cheat" inside "hintarium.edb"
  RecordKind kind = RecordKind::kCheat;
};

// A base to index: an installed base, or the current issue.
struct IndexedBase {
  std::string name;  // the tool's version name ("2001" ... "2006", "2002v1") or "issue"
  BaseStorage storage = BaseStorage::kMti;
  std::string folder;  // ends with "/" (or is "" for the current folder)
  std::vector<IndexedTable> tables;
};

// The base of `version` in `folder`. The 2001 base's "new.mti" only repeats the latest issue's
// cheats of "cheat.mti" and is left out.
IndexedBase InstalledBaseAt(BaseVersion version, const std::string& folder);
// The current issue's three tables in `issue_folder`.
IndexedBase IssueAt(const std::string& issue_folder);
// Every installed base the registry names, in the viewer's probe order, then the issue.
std::vector<IndexedBase> BasesToIndex(const Registry& registry, const std::string& issue_folder);
// Whether `name` is a version name or "issue".
bool IsBaseName(std::string_view name);

}  // namespace hintarium::search
