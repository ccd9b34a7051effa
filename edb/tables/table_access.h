#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/value.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/table_client.h"

namespace hintarium::edb {

class TEasyDatabaseManager;

// A table described for creation (what `edb create` reads from its schema).
struct TTableSchema {
  std::string Name;
  bool Encrypted = false;
  std::string Password;  // a secret
  uint8_t BLOBCompression = 0;
  int32_t BLOBBlockSize = 512;
  std::vector<TFieldDefinition> Fields;
  std::vector<TIndexDefinition> Indexes;
  bool AutoIndexes = false;
};

// Creates each table in the open database (an existing table of that name is replaced).
void CreateTables(TEasyDatabaseManager& database, const std::vector<TTableSchema>& tables);

// One open table for tools and tests: attached as one dataset for its lifetime.
class TTableAccess {
 public:
  // Raises the dataset's open message when the table can't be opened.
  TTableAccess(TEasyDatabaseManager& database, const std::string& table_name,
               const TTableClientSettings& settings);
  // Closes when Close was not called, dropping a close failure.
  ~TTableAccess();
  TTableAccess(const TTableAccess&) = delete;
  TTableAccess& operator=(const TTableAccess&) = delete;

  TEasyDataManager& Manager() { return *manager_; }
  int32_t RecordCount() const { return manager_->RecordCount(); }
  const std::vector<TFieldHeader>& Fields() const { return manager_->Fields(); }
  // Values of the stored fields of a physical record, in field order.
  std::vector<Value> ReadValues(int32_t record);
  int32_t ReadRecordID(int32_t record);
  // Appends a record with the named values (case-insensitive names; others NULL);
  // returns its RecordID.
  int32_t Append(const std::vector<std::pair<std::string, Value>>& values);
  // Sets the named values of a physical record.
  void Update(int32_t record, const std::vector<std::pair<std::string, Value>>& values);
  void Delete(int32_t record);
  // Lets go of the table; raises when its last changes could not all be written.
  void Close();

 private:
  void Apply(std::vector<uint8_t>& image, const std::vector<std::pair<std::string, Value>>& values);
  // Writes the values of blob fields (memos, graphics, ...) into the blob storage of `record`.
  void WriteBlobs(int32_t record, const std::vector<std::pair<std::string, Value>>& values);

  TTableClientSettings settings_;
  TEasyDataManager* manager_ = nullptr;
};

// The faults of a table's .dat, read directly (the table need not open): header, version,
// field types, the file length against RecordCount, and, for encrypted tables, the CRC
// text of every record under `password`. Empty when the table is sound. The table must not
// be open (its files are opened here).
std::vector<std::string> CheckTableData(TEasyDatabaseManager& database,
                                        const std::string& table_name, const std::string& password);

}  // namespace hintarium::edb
