#pragma once

#include <cstdint>

#include "edb/tables/easy_data_manager.h"

namespace hintarium::edb {

// Holds a record's cached image locked in the table's record cache for the scope.
class LockedRecord {
 public:
  LockedRecord(TEasyDataManager& table, int32_t record)
      : table_(table), record_(record), image_(table.LockRecord(record)) {}
  ~LockedRecord() { table_.UnlockRecord(record_); }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  const uint8_t* image() const { return image_; }

 private:
  TEasyDataManager& table_;
  int32_t record_;
  const uint8_t* image_;
};

}  // namespace hintarium::edb
