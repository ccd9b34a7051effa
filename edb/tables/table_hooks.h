#pragma once

// The two parts of a table that hang on its data manager: the indexes (.idx) and the blob
// storage (.bif, .bdf). The data manager calls them at fixed points of open, create, record
// changes, flush and close; NewTableIndexes and NewTableBlobs (table_parts.cc) make the
// implementations a manager uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hintarium::edb {

class TEasyDataManager;
class TIndexList;

// An index definition handed to CreateTable.
struct TIndexDefinition {
  std::string Name;
  std::string Fields;         // ";"-separated key fields
  std::string DescFields;     // ";"-separated descending fields
  std::string CaseInsFields;  // ";"-separated case-insensitive fields
  uint8_t Options = 0;        // kEdbIndexPrimary | kEdbIndexUnique | ...
};

// Index option bits as stored.
constexpr uint8_t kEdbIndexPrimary = 1;
constexpr uint8_t kEdbIndexUnique = 2;
constexpr uint8_t kEdbIndexDescending = 4;
constexpr uint8_t kEdbIndexCaseInsensitive = 8;

// The indexes of one open table. Every call runs under the manager's lock.
class TTableIndexes {
 public:
  virtual ~TTableIndexes() = default;
  // New table: "@" + AutoIncFieldName, the automatic indexes when asked, then every
  // definition whose name does not begin with "@"; then writes .idx.
  virtual void CreateForNewTable(const std::vector<TIndexDefinition>& definitions,
                                 bool auto_indexes) = 0;
  // Open: reads .idx, rebuilding what is stale or unreadable.
  virtual void Load() = 0;
  // Close: writes .idx when its stored change counter differs from the table's.
  virtual void SaveIfChanged() = 0;
  // Old tables (version before conversion): the "@@" indexes below 2.099 and the rebuild of
  // date-keyed indexes; then .idx is written with version 4.5.
  virtual void ConvertFromVersion(double old_version) = 0;
  // Record `record` (= RecordCount - 1) has just been appended and is readable; returns its
  // position in index `current_index`.
  virtual int32_t RecordAppended(int32_t record, int32_t current_index) = 0;
  // Record `record` is about to take `new_image`; the cache still holds the old image.
  // Returns the record's new position in `current_index`.
  virtual int32_t RecordUpdating(const uint8_t* new_image, int32_t record,
                                 int32_t current_index) = 0;
  // Record `record` is about to be deleted (the last record will move into its slot); both
  // are still readable. Returns the position `record` had in `current_index`.
  virtual int32_t RecordDeleting(int32_t record, int32_t current_index) = 0;
  // Close: frees headers and arrays.
  virtual void Clear() = 0;
};

// The blob storage of one open table that has blob fields. Every call runs under the
// manager's lock.
class TTableBlobs {
 public:
  virtual ~TTableBlobs() = default;
  // New table: the blob field count and the empty header image.
  virtual void CreateForNewTable() = 0;
  // Open: loads .bif (raising makes the open fail with -5) and counts the .bdf blocks.
  virtual void Load() = 0;
  // Blob records (the table's RecordCount when consistent).
  virtual int32_t RecordCount() const = 0;
  // aaAddBLOBRecord: empty headers for the next record number.
  virtual void AddRecord() = 0;
  // Frees the record's values and moves the last record's map entry into its place.
  virtual void DeleteRecord(int32_t record) = 0;
  // Writes the blob header image (nothing for a read-only table).
  virtual void SaveHeaders() = 0;
  // Conversion of old level-1 tables: every value read and written again.
  virtual void RewriteAllValues() = 0;
  // Close: frees the structures.
  virtual void Clear() = 0;
};

// The implementations a manager uses (table_parts.cc).
std::unique_ptr<TIndexList> NewTableIndexes(TEasyDataManager& manager);
std::unique_ptr<TTableBlobs> NewTableBlobs(TEasyDataManager& manager);

}  // namespace hintarium::edb
