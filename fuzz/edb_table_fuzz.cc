// Opens a table whose .dat is the input, in a memory database, and reads every record; a
// writable open also deletes and appends one record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "edb/container/abstract_file.h"
#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/table_access.h"

namespace {

using namespace hintarium;
using hintarium::edb::CheckTableData;
using hintarium::edb::kTableStoreNormal;
using hintarium::edb::TAbstractFile;
using hintarium::edb::TEasyDatabase;
using hintarium::edb::TEasyDatabaseManager;
using hintarium::edb::TTableAccess;
using hintarium::edb::TTableClientSettings;

// Writes every input byte into the named file of the manager's store. The int32_t cast holds
// because inputs over 1 MiB are skipped.
void WriteFile(TEasyDatabaseManager& manager, const char* name, const uint8_t* data, size_t size) {
  TAbstractFile* file = manager.OpenFile(name, kTableStoreNormal, false, false, true);
  file->WriteBuffer(data, static_cast<int32_t>(size));
  manager.CloseFile(file);
}

// Records that fail to read are skipped one by one. CheckTableData runs whether or not the open
// succeeded, after the access object is gone, and its result is not used.
void Exercise(TEasyDatabaseManager& manager, bool read_only) {
  TTableClientSettings client;
  client.Password = "fuzz";
  client.ReadOnly = read_only;
  try {
    TTableAccess table(manager, "fuzz", client);
    for (int32_t record = 0; record < table.RecordCount(); ++record) {
      try {
        table.ReadValues(record);
      } catch (const std::exception&) {
        // a damaged or foreign-password record
      }
    }
    // Tests both the requested mode and the manager's own ReadOnly, since the open may end up
    // read-only.
    if (!read_only && table.RecordCount() > 0 && !table.Manager().ReadOnly()) {
      table.Delete(0);
      table.Append({});
    }
  } catch (const std::exception&) {
    // refused open
  }
  CheckTableData(manager, "fuzz", "fuzz");
}

}  // namespace

// Each run uses a fresh in-memory database, so nothing carries over between runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TEasyDatabase database("Fuzz");
  database.SetDatabaseName("MEMORY");
  database.Open();
  TEasyDatabaseManager& manager = *database.Handle();
  // The flag comes from the first byte, which is also the first byte of fuzz.dat; an empty input
  // opens writable.
  bool read_only = size > 0 && (data[0] & 1) != 0;
  WriteFile(manager, "fuzz.dat", data, size);
  // Removes fuzz.idx from the store, so the table is opened with only its .dat file.
  manager.DeleteFile("fuzz.idx", kTableStoreNormal);
  Exercise(manager, read_only);
  database.Close();
  return 0;
}
