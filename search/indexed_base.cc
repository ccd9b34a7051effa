/*
 * Decides which bases the index covers and what their tables hold. KindName and KindFromName map
 * record kinds to the index's names and back; InstalledBaseAt gives an installed base its table
 * list by storage and version, and IssueAt gives the current issue its three tables. BasesToIndex
 * probes the registry in the viewer's order, keeps the bases that are installed and appends the
 * issue last. IsBaseName accepts a version's tool name or "issue".
 */
#include "search/indexed_base.h"

#include "update/installed_base.h"

namespace hintarium::search {

std::string_view KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::kCheat:
      return "cheat";
    case RecordKind::kWalk:
      return "walk";
    case RecordKind::kConsole:
      return "console";
  }
  // Reached only for a value outside the enum; such a value is named "cheat".
  return "cheat";
}

std::optional<RecordKind> KindFromName(std::string_view name) {
  // A name that matches no kind gives nullopt; ReadHits turns that into a cheat.
  for (RecordKind kind : {RecordKind::kCheat, RecordKind::kWalk, RecordKind::kConsole}) {
    if (KindName(kind) == name) return kind;
  }
  return std::nullopt;
}

IndexedBase InstalledBaseAt(BaseVersion version, const std::string& folder) {
  IndexedBase base{std::string(ToolNameOf(version)), StorageOf(version), folder, {}};
  // Inside the container the tables carry no extension, and the console table is named "konsole"
  // while its kind is named "console".
  if (base.storage == BaseStorage::kEdb) {
    base.tables = {{"cheat", RecordKind::kCheat},
                   {"walk", RecordKind::kWalk},
                   {"konsole", RecordKind::kConsole}};
  } else if (version == BaseVersion::k2001) {
    base.tables = {{"cheat.mti", RecordKind::kCheat}};
  } else {
    base.tables = {{"cheat.mti", RecordKind::kCheat},
                   {"walk.mti", RecordKind::kWalk},
                   {"konsole.mti", RecordKind::kConsole}};
  }
  return base;
}

IndexedBase IssueAt(const std::string& issue_folder) {
  return {std::string(kIssueName),
          BaseStorage::kMti,
          issue_folder,
          {{"news.mti", RecordKind::kCheat},
           {"walks.mti", RecordKind::kWalk},
           {"kons.mti", RecordKind::kConsole}}};
}

std::vector<IndexedBase> BasesToIndex(const Registry& registry, const std::string& issue_folder) {
  std::vector<IndexedBase> bases;
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kViewer)) {
    InstalledBase installed = ProbeInstalledBase(registry, version);
    if (installed.installed) bases.push_back(InstalledBaseAt(version, installed.folder));
  }
  // The issue is always appended, even when no installed base is found.
  bases.push_back(IssueAt(issue_folder));
  return bases;
}

bool IsBaseName(std::string_view name) {
  return name == kIssueName || BaseVersionFromToolName(name).has_value();
}

}  // namespace hintarium::search
