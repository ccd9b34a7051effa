/*
 * Rebuilds one damaged table of an .edb container. CheckContainer first decides whether the
 * container itself has faults. ReadTable then pulls the table's files through TContainerSalvage,
 * and Destination opens the target (Out, or the same container) with the source's page size.
 * WriteRebuiltTable writes the salvage under the chosen name, and when the container had faults,
 * CopyIntactFiles afterwards carries every other file group that reads whole into Out. The
 * refusing checks all run before WriteRebuiltTable, and a failed write deletes only the new
 * table's files.
 */
#include "edb/tables/table_rebuild.h"

#include <filesystem>
#include <map>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/abstract_file.h"
#include "edb/container/collation.h"
#include "edb/container/container_check.h"
#include "edb/container/container_salvage.h"
#include "edb/container/database_manager.h"
#include "edb/container/open_database.h"
#include "edb/container/single_file_system.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/table_salvage.h"

namespace hintarium::edb {

namespace {

// A file counts as a table's when it ends in one of these, matched without case; RebuildEdbTable's
// cleanup deletes one file per entry.
const char* const kTableExtensions[] = {".dat", ".idx", ".bif", ".bdf"};
// The name under which Destination registers the target container.
constexpr char kRebuildDatabase[] = "HintariumRebuild";
// FreeTableName tries TABLE_rebuilt, TABLE_rebuilt2 and so on up to TABLE_rebuilt1000, then gives
// up.
constexpr int kMaxRebuiltNames = 1000;

// The table a file belongs to ("cheat" for "cheat.idx"), or "" for any other file.
std::string TableOf(const std::string& file) {
  for (const char* extension : kTableExtensions) {
    const size_t n = std::string(extension).size();
    // The size test keeps a bare ".dat" from yielding an empty table name; "cheat.IDX" gives
    // "cheat".
    if (file.size() > n && EqualsIgnoreCase(file.substr(file.size() - n), extension)) {
      return file.substr(0, file.size() - n);
    }
  }
  // The empty result doubles as "not a table file" for ReadTable and CopyIntactFiles.
  return "";
}

// The destination, open for writing for the rebuild's lifetime (made when missing).
class Destination {
 public:
  // The source's page size picks the format: the compact and large sizes map to their formats, and
  // any other value opens as normal.
  Destination(const std::string& container, const std::string& password, int32_t page_size)
      : database_(kRebuildDatabase, container, password, false,
                  page_size == kCompactPageSize ? dfmCompact
                  : page_size == kLargePageSize ? dfmLarge
                                                : dfmNormal) {}

  TEasyDatabaseManager& Manager() { return database_.Manager(); }
  // One file of the four is enough, so a leftover .idx without its .dat still blocks the name.
  bool HoldsTable(const std::string& table) {
    for (const char* extension : kTableExtensions) {
      if (Manager().FileExists(table + extension, kTableStoreNormal)) return true;
    }
    return false;
  }

 private:
  OpenDatabase database_;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // With the error_code overload, a missing Out (not yet made) compares as a different file
  // instead of raising.
  return std::filesystem::equivalent(a, b, error);
}

// The table's files as far as they read, and the container's page size.
TTableSalvage ReadTable(const TRebuildRequest& request, std::string& stored_name,
                        int32_t& page_size) {
  TContainerSalvage source(request.Container, request.Password);
  page_size = source.PageSize();
  std::map<std::string, std::string> names;  // lower-case extension -> stored file name
  for (const std::string& file : source.FileNames()) {
    const std::string table = TableOf(file);
    // The table name is matched without case, so a request for "OTHER" finds "other.dat", and
    // stored_name keeps the stored spelling "other".
    if (!table.empty() && EqualsIgnoreCase(table, request.Table)) {
      names[AnsiLowerCase(file.substr(table.size()))] = file;
      if (AnsiLowerCase(file.substr(table.size())) == ".dat") stored_name = table;
    }
  }
  // Without a .dat there is no table, even when its other files are present.
  if (!names.count(".dat")) throw Exception(OpenResultMessage(kOpenNoTable, request.Table));
  TTableFiles files;
  files.Dat = source.Read(names[".dat"]);
  if (names.count(".idx")) files.Idx = source.Read(names[".idx"]);
  if (names.count(".bif")) files.Bif = source.Read(names[".bif"]);
  if (names.count(".bdf")) files.Bdf = source.Read(names[".bdf"]);
  // Files that are not present stay empty in TTableFiles.
  return TTableSalvage(stored_name, std::move(files), request.TablePassword);
}

// A name beside `table` that no file of the container uses.
std::string FreeTableName(Destination& destination, const std::string& table) {
  for (int n = 1; n <= kMaxRebuiltNames; ++n) {
    // For n = 1 this gives "cheat_rebuilt", for n = 2 "cheat_rebuilt2".
    std::string name = table + "_rebuilt" + (n == 1 ? "" : std::to_string(n));
    if (!destination.HoldsTable(name)) return name;
  }
  throw Exception("No free name for the rebuilt table beside \"" + table + "\"");
}

void WriteFile(TEasyDatabaseManager& database, const TSalvagedFile& file) {
  TAbstractFile* out = database.OpenFile(file.Name, kTableStoreNormal, false, false, true);
  // CloseFile runs on both paths, so a write that raises leaves no open handle in the manager.
  try {
    out->WriteBuffer(file.Bytes.data(), static_cast<int32_t>(file.Bytes.size()));
  } catch (...) {
    database.CloseFile(out);
    throw;
  }
  database.CloseFile(out);
}

// Copies every file of the damaged container but the rebuilt table's; the files of one table
// go together or not at all, so that no table arrives without its other files.
void CopyIntactFiles(const TRebuildRequest& request, Destination& destination,
                     TRebuildReport& report) {
  // A separate salvage reader from ReadTable's, opened after the table is written.
  TContainerSalvage source(request.Container, request.Password);
  for (const std::string& fault : source.DirectoryFaults()) report.Notes.push_back(fault);
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& file : source.FileNames()) {
    const std::string table = TableOf(file);
    if (!table.empty() && EqualsIgnoreCase(table, request.Table)) continue;
    // Table files are keyed by "name." in lower case, so "cheat.dat" and "Cheat.idx" share the
    // group "cheat."; a plain file is keyed by its own name, and the dot keeps a plain file named
    // "cheat" out of that group.
    groups[AnsiLowerCase(table.empty() ? file : table + ".")].push_back(file);
  }
  for (const auto& [key, files] : groups) {
    std::vector<TSalvagedFile> read;
    std::string damage;
    for (const std::string& name : files) {
      read.push_back(source.Read(name));
      // Only the first incomplete file's damage is named; any one of them drops the whole group.
      if (!read.back().Complete() && damage.empty()) damage = name + ": " + read.back().Damage();
    }
    std::string list;
    for (const std::string& name : files) list += (list.empty() ? "" : ", ") + name;
    if (!damage.empty()) {
      report.Notes.push_back("not copied: " + list + " (" + damage + ")");
      continue;
    }
    for (const TSalvagedFile& file : read) {
      // A name clash skips only that file; the group is still noted as copied.
      if (destination.Manager().FileExists(file.Name, kTableStoreNormal)) {
        report.Notes.push_back("not copied: " + file.Name + " (" + request.Out +
                               " already holds a file of that name)");
        continue;
      }
      WriteFile(destination.Manager(), file);
    }
    report.Notes.push_back("copied: " + list);
  }
}

}  // namespace

TRebuildReport RebuildEdbTable(const TRebuildRequest& request) {
  const std::vector<std::string> faults = CheckContainer(request.Container, request.Password);
  const bool salvage_container = !faults.empty();
  // Without Out, a container with faults is refused before any file of it is read.
  if (salvage_container && request.Out.empty()) {
    throw Exception("The container " + request.Container + " is damaged itself (" + faults[0] +
                    "); name a new container to salvage it into with --out");
  }
  // Another path naming the same file is refused as well.
  if (!request.Out.empty() && SameFile(request.Container, request.Out)) {
    throw Exception("--out must name another container than " + request.Container);
  }
  std::string stored_name;
  int32_t page_size = kNormalPageSize;
  TTableSalvage salvage = ReadTable(request, stored_name, page_size);

  // Without Out the table goes beside the damaged one under a free name; with Out it keeps its
  // stored name and is refused when Out already has any of its files.
  const std::string target = request.Out.empty() ? request.Container : request.Out;
  Destination destination(target, request.Password, page_size);
  std::string name = stored_name;
  if (request.Out.empty()) {
    name = FreeTableName(destination, stored_name);
  } else if (destination.HoldsTable(stored_name)) {
    throw Exception(request.Out + " already holds a table \"" + stored_name + "\"");
  }
  TRebuildReport report;
  try {
    // The name is either free or absent from Out, which is what WriteRebuiltTable requires.
    report = WriteRebuiltTable(salvage, destination.Manager(), name, request.TablePassword);
  } catch (...) {
    // No half-written table stays behind (the damaged table's files are not among these).
    for (const char* extension : kTableExtensions) {
      destination.Manager().DeleteFile(name + extension, kTableStoreNormal);
    }
    throw;
  }
  report.Container = target;
  report.ContainerSalvaged = salvage_container;
  if (salvage_container) {
    const std::string more =
        faults.size() > 1 ? " (and " + std::to_string(faults.size() - 1) + " more faults)" : "";
    // The container note leads the list; with 3 faults it reads "...: <first fault> (and 2 more
    // faults)".
    report.Notes.insert(report.Notes.begin(), "the container is damaged: " + faults[0] + more);
    // This runs only after the table is written, so the copied-file notes follow the table's own.
    CopyIntactFiles(request, destination, report);
  }
  return report;
}

}  // namespace hintarium::edb
