/*
 * Keeps a process-wide list of managers, one per database location, shared by the databases and
 * dataset links that connect to it. A manager deletes itself when its last database and dataset
 * disconnect. It routes every file operation to a plain file system chosen by store mode: the
 * single-file container, a disk folder, or memory. Memory files can be loaded from and saved back
 * to the persistent store. All public entry points take one recursive lock, because they call each
 * other while holding it.
 */
#include "edb/container/database_manager.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "edb/container/database_error.h"
#include "edb/container/disk_path.h"
#include "edb/container/easy_database.h"
#include "edb/container/easy_dataset_link.h"
#include "edb/container/easy_session.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/file_name.h"
#include "edb/container/pfs_manager.h"
#include "edb/container/tbl_exception.h"
#include "platform/file_io.h"

namespace hintarium::edb {

namespace {

// The managers of the process. Made after the plain file systems' registry, so that it
// goes first at the end of the process.
struct ManagerList {
  // Function-local statics are destroyed in reverse order of finished construction. Touching
  // Instance() inside this constructor is what makes the registry finish first and so outlive the
  // list.
  ManagerList() { TPFSManager::Instance(); }
  std::recursive_mutex lock;
  std::vector<TEasyDatabaseManager*> managers;
};

ManagerList& Managers() {
  static ManagerList list;
  return list;
}

template <typename T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// The lock is recursive because locked methods call other locked ones: OpenFile reaches Container,
// and DisconnectDatabase reaches DestroyIfUnused.
std::recursive_mutex& TEasyDatabaseManager::Lock() { return Managers().lock; }

size_t TEasyDatabaseManager::Count() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return Managers().managers.size();
}

// A manager matches by its location or by the name of any database already connected to it. A
// match owned by another session manager is an error rather than a reason to make a second
// manager. A new manager is owned by the list until DestroyIfUnused deletes it.
TEasyDatabaseManager* TEasyDatabaseManager::ForDatabase(TEasyDatabase& database) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string key = database.ConnectKey();
  TEasySessionManager* session_manager =
      database.Session() != nullptr ? database.Session()->Manager() : nullptr;
  for (TEasyDatabaseManager* manager : Managers().managers) {
    if (!manager->Matches(key)) continue;
    if (manager->session_manager_ != session_manager) {
      throw ETblException(kTblHandleOtherSession, {}, database.Name());
    }
    return manager;
  }
  auto* manager = new TEasyDatabaseManager(key, database.LocationStoreMode(), session_manager);
  Managers().managers.push_back(manager);
  return manager;
}

// single_file_ and home_mode_ are fixed at construction, while store_mode_ can later change in
// ConnectDataset.
TEasyDatabaseManager::TEasyDatabaseManager(const std::string& location, uint8_t store_mode,
                                           TEasySessionManager* session_manager)
    : location_(location),
      single_file_(store_mode == kStoreModeContainer),
      home_mode_(store_mode),
      store_mode_(store_mode),
      session_manager_(session_manager) {}

TEasyDatabaseManager::~TEasyDatabaseManager() { CloseContainer(); }

bool TEasyDatabaseManager::Matches(const std::string& key) const {
  if (SameFileName(location_, key)) return true;
  return std::any_of(databases_.begin(), databases_.end(), [&](const TEasyDatabase* database) {
    return SameFileName(database->DatabaseName(), key);
  });
}

// This deletes the manager, so callers must touch no member afterwards; both Disconnect methods
// call it as their last step.
void TEasyDatabaseManager::DestroyIfUnused() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!databases_.empty() || !datasets_.empty()) return;
  Erase(Managers().managers, this);
  delete this;
}

// ---- the container -----------------------------------------------------------------------

void TEasyDatabaseManager::OpenContainer() {
  // read_only is passed to GetPFSHandle and checked again afterwards; when it is true once a
  // container is returned, the manager becomes read-only. The returned handle is treated as the
  // container's file system type.
  if (!single_file_ || container_ != nullptr) return;
  bool read_only = read_only_;
  TAbstractPlainFileSystem* pfs = TPFSManager::Instance().GetPFSHandle(
      location_, GetPassword(), file_mode_, in_memory_, read_only, kStoreModeContainer);
  container_ = static_cast<TESFSPlainFileSystem*>(pfs);
  if (container_ != nullptr && read_only) read_only_ = true;
}

void TEasyDatabaseManager::CloseContainer() {
  if (!single_file_) return;
  // The container pointer is cleared before the registry is asked to close the container.
  container_ = nullptr;
  // A container held in memory stays, so that a later open finds it again.
  if (!in_memory_) TPFSManager::Instance().ClosePFS(location_, false);
}

TESFSPlainFileSystem* TEasyDatabaseManager::Container() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // The container is opened lazily on first use and reused until CloseContainer or CreateDatabase
  // clears the pointer.
  if (container_ == nullptr) OpenContainer();
  return container_;
}

std::string TEasyDatabaseManager::GetPassword() const {
  for (const TEasyDatabase* database : databases_) {
    // The first non-temporary database whose database name or file name equals the location
    // supplies the password; "" is returned when none does.
    if (database->Temporary()) continue;
    if (SameFileName(database->DatabaseName(), location_) ||
        SameFileName(database->DatabaseFileName(), location_)) {
      return database->Password();
    }
  }
  return "";
}

// ---- databases and datasets --------------------------------------------------------------

void TEasyDatabaseManager::ConnectDatabase(TEasyDatabase& database) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // The first connection sets the read-only, in-memory and file mode values that later connections
  // must live with. If opening the container throws, the database is removed again and the error
  // is not passed on.
  if (databases_.empty() && datasets_.empty()) {
    read_only_ = database.ReadOnly();
    in_memory_ = database.InMemory();
    file_mode_ = database.DatabaseFileMode();
    databases_.push_back(&database);
    try {
      OpenContainer();
    } catch (const std::exception&) {
      Erase(databases_, &database);
      return;
    }
    if (read_only_) database.SetReadOnly(true);
    if (database.ReadOnly()) read_only_ = true;
    return;
  }
  // The read-only flag is applied before the in-memory check, so a database rejected below has
  // already been made read-only. A database already in the list is not added twice.
  if (read_only_) database.SetReadOnly(true);
  if (database.InMemory() != in_memory_) {
    throw EEasyDatabaseError(
        "TEasyDatabaseManager.ConnectDatabase - database is already open with other in-memory "
        "mode value.");
  }
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end()) {
    databases_.push_back(&database);
  }
}

void TEasyDatabaseManager::DisconnectDatabase(TEasyDatabase& database) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::vector<TEasyDatasetLink*> own;
  // Links are gathered before any is closed, so the loop over datasets_ finishes before CloseLink
  // runs.
  for (TEasyDatasetLink* dataset : datasets_) {
    if (dataset->LinkDatabase() == &database && dataset->LinkActive()) own.push_back(dataset);
  }
  for (TEasyDatasetLink* dataset : own) dataset->CloseLink();
  Erase(databases_, &database);
  // The manager may be deleted here when nothing remains connected.
  DestroyIfUnused();
}

void TEasyDatabaseManager::ConnectDataset(TEasyDatasetLink& dataset) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // A read-only manager makes every dataset read-only. For a disk-based manager, the first dataset
  // decides whether files go to memory or disk.
  if (read_only_) dataset.SetLinkReadOnly(true);
  if (datasets_.empty()) {
    if (home_mode_ == kStoreModeDisk) {
      in_memory_ = dataset.LinkInMemory();
      store_mode_ = in_memory_ ? kStoreModeMemory : kStoreModeDisk;
    }
    if (dataset.LinkReadOnly()) read_only_ = true;
  }
  if (std::find(datasets_.begin(), datasets_.end(), &dataset) == datasets_.end()) {
    datasets_.push_back(&dataset);
  }
}

void TEasyDatabaseManager::DisconnectDataset(TEasyDatasetLink& dataset) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Erase(datasets_, &dataset);
  DestroyIfUnused();
}

// ---- files -------------------------------------------------------------------------------

uint8_t TEasyDatabaseManager::ResolveStoreMode(uint8_t store_mode) const {
  // Example: a container manager held in memory keeps store_mode_ equal to the container mode, so
  // a request for memory resolves to the container.
  if (store_mode == kStoreModeDefault) return store_mode_;
  if (store_mode == kStoreModeMemory && single_file_ && in_memory_) return store_mode_;
  return store_mode;
}

TAbstractPlainFileSystem& TEasyDatabaseManager::PlainFileSystem(uint8_t store_mode) {
  TAbstractPlainFileSystem* pfs = nullptr;
  bool read_only = read_only_;
  std::string name = location_;
  if (store_mode == kStoreModeContainer) {
    pfs = Container();
  } else {
    // Disk files of a single-file database live in the folder that holds the container file.
    if (store_mode == kStoreModeDisk && single_file_) name = DirectoryOf(location_);
    pfs = TPFSManager::Instance().GetPFSHandle(name, "", file_mode_, false, read_only, store_mode);
  }
  // A failed handle becomes an EPlainFileError that names the location instead of a null result.
  if (pfs == nullptr) {
    throw EPlainFileError("TEasyDatabaseManager.OpenFile - Cannot open the files of database \"" +
                          location_ + "\"");
  }
  return *pfs;
}

// The home mode gives the persistent store, whatever store_mode_ has since become.
TAbstractPlainFileSystem& TEasyDatabaseManager::Persistent() { return PlainFileSystem(home_mode_); }

TAbstractFile* TEasyDatabaseManager::CopyIntoMemory(const std::string& name, bool read_only,
                                                    bool exclusive) {
  TAbstractPlainFileSystem& memory = PlainFileSystem(kStoreModeMemory);
  TAbstractPlainFileSystem& persistent = Persistent();
  // The source opens without create and read-only; the copy is created writable so that CopyFrom
  // can fill it.
  TAbstractFile* source = persistent.OpenFile(name, false, true, false);
  TAbstractFile* copy = nullptr;
  try {
    copy = memory.OpenFile(name, true, false, exclusive);
    copy->CopyFrom(*source, 0);
  } catch (...) {
    // On failure, the partly made memory copy is deleted and the source is closed before the error
    // goes on.
    if (copy != nullptr) memory.DeleteFile(name);
    persistent.CloseFile(source);
    throw;
  }
  persistent.CloseFile(source);
  copy->SetPosition(0);
  // Read-only is applied only after the copy is filled and rewound.
  copy->SetReadOnly(read_only);
  return copy;
}

TAbstractFile* TEasyDatabaseManager::OpenFile(const std::string& name, uint8_t store_mode,
                                              bool read_only, bool exclusive, bool create) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  uint8_t mode = ResolveStoreMode(store_mode);
  // A memory request on a manager not held in memory, for an existing file not yet in memory,
  // first loads the file from persistent storage; later opens then find it in memory.
  if (mode == kStoreModeMemory && store_mode_ != kStoreModeMemory && !create &&
      !PlainFileSystem(kStoreModeMemory).FileExists(name)) {
    return CopyIntoMemory(name, read_only, exclusive);
  }
  return PlainFileSystem(mode).OpenFile(name, create, read_only, exclusive);
}

void TEasyDatabaseManager::CloseFile(TAbstractFile* file) {
  if (file == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // The file is closed through the plain file system it came from, not through one chosen by store
  // mode.
  file->PlainFileSystem()->CloseFile(file);
}

bool TEasyDatabaseManager::FileExists(const std::string& name, uint8_t store_mode) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return PlainFileSystem(ResolveStoreMode(store_mode)).FileExists(name);
}

bool TEasyDatabaseManager::DeleteFile(const std::string& name, uint8_t store_mode) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return PlainFileSystem(ResolveStoreMode(store_mode)).DeleteFile(name);
}

bool TEasyDatabaseManager::RenameFile(const std::string& old_name, const std::string& new_name,
                                      uint8_t store_mode) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return PlainFileSystem(ResolveStoreMode(store_mode)).RenameFile(old_name, new_name);
}

void TEasyDatabaseManager::SaveMemoryFile(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  try {
    TAbstractPlainFileSystem& memory = PlainFileSystem(kStoreModeMemory);
    if (!memory.FileExists(name)) return;
    TAbstractFile* source = memory.OpenFile(name, false, false, false);
    TAbstractPlainFileSystem& persistent = Persistent();
    // When the persistent store is the memory store itself, there is nothing to copy.
    if (&persistent == &memory) return;
    TAbstractFile* target = persistent.OpenFile(name, true, false, false);
    try {
      // The target is closed on success and on failure, and its error then reaches the outer
      // handler.
      target->CopyFrom(*source, 0);
    } catch (...) {
      persistent.CloseFile(target);
      throw;
    }
    persistent.CloseFile(target);
  } catch (const std::exception&) {
    // A memory table that can't be saved stays in memory only.
  }
}

// ---- the database itself -----------------------------------------------------------------

void TEasyDatabaseManager::CreateDatabase() {
  // Creation is refused while datasets are connected, and it does nothing for databases that are
  // not single-file. The container's folder must already exist. When more than one database is
  // connected, the new container is opened at once; otherwise it opens on the next Container call.
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!datasets_.empty()) {
    throw EEasyDatabaseError("TEasyDatabaseManager.CreateDatabase - Some datasets are connected.");
  }
  if (!single_file_) return;
  std::string directory = DirectoryOf(std::filesystem::absolute(location_).string());
  if (!SystemFileIo().IsFolder(directory)) {
    throw EEasyDatabaseError(
        "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + location_ +
        "\" as the directory \"" + directory + "\" does not exist");
  }
  container_ = nullptr;  // a container open under this name is closed and made anew
  if (!TPFSManager::Instance().CreatePFS(location_, GetPassword(), file_mode_, in_memory_)) {
    throw EEasyDatabaseError(
        "TEasyDatabaseManager.CreateDatabase - Cannot create database file \"" + location_ + "\"");
  }
  if (databases_.size() > 1) OpenContainer();
}

bool TEasyDatabaseManager::DatabaseExists() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // A container in memory exists if the registry holds it. A disk container exists if its file
  // does, and a folder database exists if its folder does; any other database counts as existing.
  if (single_file_) {
    if (in_memory_) {
      return TPFSManager::Instance().FindPFS(location_, kStoreModeContainer) != nullptr;
    }
    return DiskFileExists(location_);
  }
  if (home_mode_ == kStoreModeDisk) return SystemFileIo().IsFolder(location_);
  return true;
}

}  // namespace hintarium::edb
