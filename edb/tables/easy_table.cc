/*
 * Table-level operations for a TEasyTable: create, delete and rename work only on a closed
 * dataset, through a data manager obtained by ManagerForClosedTable and released by
 * ReleaseClosedTable on both the normal and the error path. Save and index changes act on the open
 * table, and Exists asks the database for the table's file.
 */
#include "edb/tables/easy_table.h"

#include "edb/container/database_manager.h"
#include "edb/container/easy_session.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"

namespace hintarium::edb {

// Refuses with `busy` when any dataset is attached to the manager or it is active; on any failure
// it releases the manager and disconnects before rethrowing, so a returned manager must go back
// through ReleaseClosedTable.
TEasyDataManager* TEasyTable::ManagerForClosedTable(const std::string& busy) {
  TEasyDatabaseManager& database = ConnectDatabase();
  TEasyDataManager* manager = nullptr;
  try {
    manager = TEasyDataManager::aaGetDataManager(TableName(), &database);
    if (!manager->Datasets().empty() || manager->Active()) {
      throw EEasyDatasetError(busy + ", table " + TableName());
    }
    manager->SetStoreMode(StoreModeForFiles());
  } catch (...) {
    ReleaseClosedTable(manager);
    throw;
  }
  return manager;
}

void TEasyTable::ReleaseClosedTable(TEasyDataManager* manager) {
  if (manager != nullptr) TEasyDataManager::ReleaseIfUnused(manager);
  DisconnectDatabase();
}

void TEasyTable::CreateTable() {
  if (Active()) {
    throw EEasyDatasetError(
        "TEasyDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  }
  // An in-memory table with no database name or file goes to the database named MEMORY.
  if (InMemory() && DatabaseName().empty() && DatabaseFileName().empty()) SetDatabaseName("MEMORY");
  TEasyDataManager* manager =
      ManagerForClosedTable("TEasyDataSet.InternalCreateTable - Table is busy");
  try {
    if (BLOBBlockSize() <= 0) {
      throw EEasyDatasetError("TEasyDataSet.InternalCreateTable - BlobBlockSize must be > 0");
    }
    // Any existing table of that name is dropped first, so creation replaces it.
    manager->DeleteTable();
    std::vector<TFieldDefinition> fields;
    for (const TFieldDefinition& def : FieldDefs) {
      // AutoInc definitions are not stored as fields; the record ID serves that field.
      if (def.DataType != eftAutoInc) fields.push_back(def);
    }
    manager->CreateTable(*this, fields, IndexDefs, record_cache_size_, TEasyDataset::AutoIndexes());
  } catch (...) {
    ReleaseClosedTable(manager);
    throw;
  }
  ReleaseClosedTable(manager);
}

void TEasyTable::DeleteTable() {
  if (Active())
    throw EEasyDatasetError("Error in TEasyDataset.InternalDeleteTable - table is opened.");
  TEasyDataManager* manager =
      ManagerForClosedTable("TEasyDataSet.InternalDeleteTable - Table is busy");
  try {
    manager->DeleteTable();
  } catch (...) {
    ReleaseClosedTable(manager);
    throw;
  }
  ReleaseClosedTable(manager);
}

void TEasyTable::RenameTable(const std::string& new_name) {
  if (Active())
    throw EEasyDatasetError("Error in TEasyDataset.InternalRenameTable - table is opened.");
  TEasyDataManager* manager =
      ManagerForClosedTable("TEasyDataSet.InternalRenameTable - Table is busy");
  try {
    manager->RenameTable(new_name);
  } catch (...) {
    ReleaseClosedTable(manager);
    throw;
  }
  ReleaseClosedTable(manager);
  // The name changes only after the rename succeeded.
  SetTableName(new_name);
}

void TEasyTable::SaveTable() {
  if (!Active() || Manager() == nullptr) {
    throw EEasyDatasetError("TEasyDataset.InternalSaveTable - table is not opened.");
  }
  if (!InMemory())
    throw EEasyDatasetError("TEasyDataset.InternalSaveTable - table is not in in-memory mode.");
  Manager()->SaveTable();
}

bool TEasyTable::Exists() {
  if (Active()) return true;
  bool exists = false;
  try {
    TEasyDatabaseManager& database = ConnectDatabase();
    exists = database.FileExists(TableName() + ".dat", StoreModeForFiles());
  } catch (const std::exception&) {
    exists = false;
  }
  DisconnectDatabase();
  return exists;
}

void TEasyTable::AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                          const std::string& desc_fields, const std::string& case_ins_fields) {
  if (Manager() == nullptr) throw EEasyDatasetError("TEasyDataSet.AddIndex - table is not opened.");
  TIndexList& list = IndexListOf(*Manager());
  // The current index is remembered by name so IndexesChanged can select it again after index
  // numbers shift.
  const std::string current = list.Header(CurrentIndex()).Name;
  list.SetProgressReporting(true);
  list.AddIndex(name, fields, case_ins_fields, desc_fields, options, false);
  IndexesChanged(current);
}

void TEasyTable::DeleteIndex(const std::string& name) {
  if (Manager() == nullptr)
    throw EEasyDatasetError("TEasyDataSet.DeleteIndex - table is not opened.");
  TIndexList& list = IndexListOf(*Manager());
  const std::string current = list.Header(CurrentIndex()).Name;
  list.DeleteIndex(name, false);
  IndexesChanged(current);
}

}  // namespace hintarium::edb
