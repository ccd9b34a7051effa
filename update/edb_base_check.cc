/*
 * Checks a closed .edb base without writing to it, in two stages: the container first, and the
 * tables in it only when the container is sound. Table names come from the container's inner
 * files. Each table is then opened through a read-only database, and its data, index list and blob
 * storage are checked, each fault prefixed with the table's name. An exception while opening one
 * table's access adds a single fault for that table and the next table is still checked. An
 * exception elsewhere ends the check, with its text as the last fault.
 */
#include "update/edb_base_check.h"

#include <exception>

#include "edb/container/container_check.h"
#include "edb/container/easy_database.h"
#include "edb/container/single_file_system.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_access.h"

namespace hintarium {

using edb::BlobStorageOf;
using edb::CheckContainer;
using edb::CheckTableData;
using edb::faAnyFile;
using edb::faDirectory;
using edb::fmOpenRead;
using edb::fmShareDenyNone;
using edb::IndexListOf;
using edb::kNormalPageSize;
using edb::kNormalPagesPerExtent;
using edb::TEasyDatabase;
using edb::TESFSSearchRec;
using edb::TESingleFileSystem;
using edb::TTableAccess;
using edb::TTableClientSettings;

namespace {

// Read access that shares the file with every other opener, so the check does not shut out other
// programs.
constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;
constexpr char kCheckDatabase[] = "HintariumBaseCheck";

// The tables of a container: the inner files named "<table>.dat".
std::vector<std::string> TableNames(const std::string& container, const std::string& password) {
  TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", password,
                         false, kOpenReadOnly);
  std::vector<std::string> names;
  TESFSSearchRec rec;
  for (int found = sfs.FindFirst("*.dat", faAnyFile, rec); found == 0; found = sfs.FindNext(rec)) {
    // Only files count, and only names longer than the four-character ".dat" ending; "cheat.dat"
    // yields "cheat".
    if (!(rec.Attr & faDirectory) && rec.Name.size() > 4)
      names.push_back(rec.Name.substr(0, rec.Name.size() - 4));
  }
  sfs.FindClose(rec);
  return names;
}

}  // namespace

std::vector<std::string> CheckEdbBase(const std::string& container, const std::string& password,
                                      const std::string& table_password) {
  std::vector<std::string> faults = CheckContainer(container, password);
  // A damaged container's tables are not read; its own faults alone are returned.
  if (!faults.empty()) return faults;
  try {
    std::vector<std::string> tables = TableNames(container, password);
    TEasyDatabase database(kCheckDatabase);
    database.SetDatabaseName(kCheckDatabase);
    database.SetDatabaseFileName(container);
    database.SetPassword(password);
    database.SetReadOnly(true);
    database.Open();
    for (const std::string& table : tables) {
      auto add = [&](const std::vector<std::string>& found) {
        for (const std::string& fault : found) faults.push_back(table + ": " + fault);
      };
      add(CheckTableData(*database.Handle(), table, table_password));
      try {
        TTableClientSettings settings;
        settings.Password = table_password;
        settings.ReadOnly = true;
        TTableAccess access(*database.Handle(), table, settings);
        add(IndexListOf(access.Manager()).Check());
        add(BlobStorageOf(access.Manager()).Check());
      } catch (const std::exception& e) {
        faults.push_back(table + ": " + e.what());
      }
    }
    database.Close();
  } catch (const std::exception& e) {
    faults.push_back(e.what());
  }
  return faults;
}

}  // namespace hintarium
