#pragma once

#include <cstdint>
#include <string>

#include "edb/tables/easy_dataset.h"

namespace hintarium::edb {

// The table component: a TEasyDataset over one named table, with the table operations.
class TEasyTable : public TEasyDataset {
 public:
  TEasyTable() = default;

  // Creates the table from FieldDefs, IndexDefs and the creation properties (an existing
  // table of that name is replaced). The dataset must be closed.
  void CreateTable();
  void DeleteTable();
  // TableName becomes the new name.
  void RenameTable(const std::string& new_name);
  // Writes an in-memory table to the persistent store.
  void SaveTable();
  // True for an active dataset; else whether <TableName>.dat exists in the database.
  bool Exists();
  // Adds and builds an index; options are the stored option bits.
  void AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                const std::string& desc_fields = "", const std::string& case_ins_fields = "");
  void DeleteIndex(const std::string& name);

 private:
  // The table's manager for a table operation on a closed dataset; raises `busy` (with the
  // table name) when another dataset has the table open.
  TEasyDataManager* ManagerForClosedTable(const std::string& busy);
  void ReleaseClosedTable(TEasyDataManager* manager);
};

}  // namespace hintarium::edb
