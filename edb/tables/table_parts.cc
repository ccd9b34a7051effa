// The index and blob parts each table data manager uses.
#include "edb/tables/blob_storage.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_hooks.h"

namespace hintarium::edb {

std::unique_ptr<TIndexList> NewTableIndexes(TEasyDataManager& manager) {
  return std::make_unique<TIndexList>(manager);
}

std::unique_ptr<TTableBlobs> NewTableBlobs(TEasyDataManager& manager) {
  return std::make_unique<TBlobStorage>(manager);
}

}  // namespace hintarium::edb
