// The process-wide list of table data managers.
#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/database_manager.h"
#include "edb/tables/easy_data_manager.h"

namespace hintarium::edb {

namespace {

// Function-local statics are built on first use. The lock is recursive because DisconnectDataset
// holds it while calling ReleaseIfUnused, which takes it again.
std::recursive_mutex& ListLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<TEasyDataManager*>& List() {
  static std::vector<TEasyDataManager*> list;
  return list;
}

}  // namespace

// Matches on the name (case-insensitive) and on the database location. Lookup and creation happen
// under one list lock, so two concurrent callers get the same manager. A new manager starts with
// no datasets.
TEasyDataManager* TEasyDataManager::aaGetDataManager(const std::string& table_name,
                                                     TEasyDatabaseManager* database_manager) {
  if (database_manager == nullptr) {
    throw Exception("aaGetDataManager - nil pointer to DatabaseManager.");
  }
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  for (TEasyDataManager* manager : List()) {
    if (EqualsIgnoreCase(manager->table_name_, table_name) &&
        manager->database_identity_ == database_manager->Location()) {
      return manager;
    }
  }
  TEasyDataManager* manager = new TEasyDataManager(table_name, database_manager);
  List().push_back(manager);
  return manager;
}

// The list lock is taken before the manager lock, in the same order as DisconnectDataset. The
// manager leaves the list before CloseTable so no lookup can return it. A close failure is kept,
// the manager is deleted, and the failure is rethrown.
void TEasyDataManager::ReleaseIfUnused(TEasyDataManager* manager) {
  if (manager == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  {
    TDataManagerLock hold(*manager);
    if (!manager->datasets_.empty()) return;
  }
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), manager), list.end());
  std::exception_ptr failure;
  try {
    manager->CloseTable();
  } catch (...) {
    failure = std::current_exception();
  }
  delete manager;
  if (failure) std::rethrow_exception(failure);
}

size_t TEasyDataManager::ManagerCount() {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  return List().size();
}

void TEasyDataManager::DisconnectDataset(TEasyTableClient& dataset) {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  {
    // The manager lock is released before ReleaseIfUnused, because that call may delete this
    // manager and its mutex.
    TDataManagerLock hold(*this);
    auto it = std::find(datasets_.begin(), datasets_.end(), &dataset);
    // A dataset that is not attached is ignored.
    if (it == datasets_.end()) return;
    datasets_.erase(it);
    if (!datasets_.empty()) {
      try {
        store_mode_ = DetectFileStoreMode();
      } catch (const std::exception&) {
        // The remaining datasets keep the mode the table was opened in.
      }
      return;
    }
  }
  ReleaseIfUnused(this);
}

}  // namespace hintarium::edb
