/*
 * The database component that users set up. It holds a location (a directory, a container file or
 * memory), a password and a session name, and Open turns these into a handle. The handle is either
 * borrowed from another database of the session or taken from the manager that
 * TEasyDatabaseManager::ForDatabase gives, with a container file created or loaded first. Close
 * tells the session, closes the attached datasets and drops the handle. Connected only means that
 * handle_ is set, so every path that ends a connection goes through Disconnect.
 */
#include "edb/container/easy_database.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "edb/container/cipher.h"
#include "edb/container/database_error.h"
#include "edb/container/database_manager.h"
#include "edb/container/disk_path.h"
#include "edb/container/easy_dataset_link.h"
#include "edb/container/easy_session.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/file_name.h"
#include "edb/container/pfs_manager.h"
#include "edb/container/plain_file_system.h"
#include "edb/container/single_file_system.h"
#include "edb/container/tbl_exception.h"
#include "platform/file_io.h"

namespace hintarium::edb {

bool IsMemoryDatabaseName(const std::string& name) { return SameFileName(name, "MEMORY"); }

bool IsDirectoryDatabaseName(const std::string& name) {
  // Any ':', '\' or '/' makes the name a path, so names such as "C:data" or "db/x" open as
  // directory databases.
  return name.find_first_of(":\\/") != std::string::npos;
}

TEasyDatabase::TEasyDatabase(const std::string& name, const void* owner)
    : name_(name), owner_(owner) {
  Sessions().AddDatabase(this);
}

TEasyDatabase::~TEasyDatabase() {
  try {
    Close();
  } catch (const std::exception&) {
    // A database that is going away can't report a failed close.
  }
  Sessions().RemoveDatabase(this);
  // The password is overwritten with zeros before its string is freed.
  std::fill(password_.begin(), password_.end(), '\0');
}

void TEasyDatabase::SetConnected(bool connected) {
  if (connected) {
    Open();
  } else {
    Close();
  }
}

void TEasyDatabase::SetDatabaseFileName(const std::string& file_name) {
  if (file_name == file_name_) return;
  Close();
  file_name_ = file_name;
  // A container file name clears any directory set by an earlier directory Open, so ConnectKey and
  // LocationStoreMode stop naming that directory.
  if (!file_name_.empty()) directory_.clear();
}

void TEasyDatabase::SetDatabaseName(const std::string& database_name) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (database_name == database_name_) return;
  if (Connected()) throw ETblException(kTblDatabaseOpen, {}, name_);
  if (TEasySession* session = Sessions().FindSession(session_name_)) {
    for (TEasyDatabase* other : session->Databases()) {
      if (other == this || !SameFileName(other->database_name_, database_name)) continue;
      // A temporary database of the session with the same name and an open count of 0 is freed to
      // make room. Any other match is an error unless both databases share handles.
      if (other->temporary_ && other->open_count_ == 0) {
        session->FreeTemporary(other);
      } else if (!(handle_shared_ && other->handle_shared_)) {
        throw ETblException(kTblDuplicateDatabaseName, {database_name}, name_);
      }
    }
  }
  database_name_ = database_name;
  directory_.clear();
}

void TEasyDatabase::SetInMemory(bool in_memory) {
  if (in_memory == in_memory_) return;
  if (Connected()) throw ETblException(kTblDatabaseOpen, {}, name_);
  in_memory_ = in_memory;
}

void TEasyDatabase::SetKeepConnection(bool keep) {
  keep_connection_ = keep;
  // With KeepConnection off, a database with an open count of 0 closes at once.
  if (!keep && open_count_ == 0) Close();
}

void TEasyDatabase::SetSessionName(const std::string& session_name) {
  if (Connected()) throw ETblException(kTblDatabaseOpen, {}, name_);
  session_name_ = session_name;
}

std::string TEasyDatabase::ConnectKey() const {
  if (!directory_.empty()) return directory_;
  if (IsMemoryDatabaseName(database_name_)) return database_name_;
  if (!file_name_.empty()) return file_name_;
  return database_name_;
}

uint8_t TEasyDatabase::LocationStoreMode() const {
  if (!directory_.empty()) return kStoreModeDisk;
  // A file name counts only when the DatabaseName isn't "MEMORY"; "MEMORY" with a file name is
  // still a memory database.
  if (!IsMemoryDatabaseName(database_name_) && !file_name_.empty()) return kStoreModeContainer;
  return kStoreModeMemory;
}

void TEasyDatabase::AttachDataset(TEasyDatasetLink* dataset) {
  // Attaching the same dataset twice keeps one entry.
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) {
    datasets_.push_back(dataset);
  }
}

void TEasyDatabase::DetachDataset(TEasyDatasetLink* dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

// ---- open and close ----------------------------------------------------------------------

void TEasyDatabase::ResolveSession() {
  TEasySession& session = Sessions().GetSession(session_name_);
  session.Open();
  session_ = &session;
}

bool TEasyDatabase::BorrowHandle() {
  for (TEasyDatabase* other : session_->Databases()) {
    // A lender must be another connected database that shares its handle and has the same
    // DatabaseName, letter case aside.
    if (other == this || !other->Connected() || !other->handle_shared_ ||
        !SameFileName(other->database_name_, database_name_)) {
      continue;
    }
    // A handle that belongs to another session's manager can't be borrowed.
    if (other->handle_->SessionManager() != session_->Manager()) {
      throw ETblException(kTblHandleOtherSession, {}, name_);
    }
    // The borrower counts as a user of the handle, so that the handle outlives the lender
    // while the borrower is open.
    std::lock_guard<std::recursive_mutex> guard(TEasyDatabaseManager::Lock());
    other->handle_->ConnectDatabase(*this);
    handle_ = other->handle_;
    handle_borrowed_ = true;
    return true;
  }
  return false;
}

void TEasyDatabase::Connect() {
  std::lock_guard<std::recursive_mutex> guard(TEasyDatabaseManager::Lock());
  TEasyDatabaseManager* manager = TEasyDatabaseManager::ForDatabase(*this);
  try {
    manager->ConnectDatabase(*this);
  } catch (...) {
    // The manager is disconnected only when the failed connect left it with no databases and no
    // datasets, so a manager that others still use survives the failure.
    if (manager->DatabaseCount() == 0 && manager->DatasetCount() == 0) {
      manager->DisconnectDatabase(*this);  // destroys the unused manager
    }
    throw;
  }
  handle_ = manager;
}

void TEasyDatabase::Disconnect() {
  if (handle_ == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(TEasyDatabaseManager::Lock());
  TEasyDatabaseManager* manager = handle_;
  // handle_ is cleared before DisconnectDatabase, so the database reads as closed even if that
  // call throws.
  handle_ = nullptr;
  handle_borrowed_ = false;
  manager->DisconnectDatabase(*this);
}

bool TEasyDatabase::ContainerEncrypted() {
  // An open single-file handle answers from its container; otherwise the file's header is read,
  // and only if the file exists.
  if (handle_ != nullptr && handle_->SingleFile()) {
    if (TESFSPlainFileSystem* container = handle_->Container()) return container->IsEncrypted();
  }
  if (!file_name_.empty() && DiskFileExists(file_name_)) {
    return TESingleFileSystem::IsContainerEncrypted(file_name_);
  }
  return false;
}

void TEasyDatabase::OpenContainerDatabase() {
  TPFSManager& pfs = TPFSManager::Instance();
  if (in_memory_) {
    if (pfs.FindPFS(file_name_, kStoreModeContainer) == nullptr) {
      // Loaded from the file when it exists, else made empty; a failure shows below.
      pfs.CreatePFS(file_name_, password_, file_mode_, true);
    }
  } else if (!DiskFileExists(file_name_)) {
    // A missing container file is created first, through a connection that CreateDatabase opens
    // and drops again.
    CreateDatabase();
  }
  Connect();
  // The component keeps no password for a container that turns out unencrypted.
  if (handle_->Container() != nullptr && !handle_->Container()->IsEncrypted()) {
    password_.clear();
  }
  // Having no container after connecting means the file didn't open as one. The probe below tells
  // a system failure apart from a wrong password or damage.
  if (handle_->Container() == nullptr) {
    Disconnect();
    // A file the system won't open (no read permission, not a regular file) is neither a
    // wrong password nor damage.
    int fd = SystemFileIo().Open(file_name_, O_RDONLY);
    if (fd < 0) {
      throw EEasyDatabaseError("TEasyDatabase.Open - " + file_name_ +
                               " cannot be opened: " + OpenFailureText(errno));
    }
    SystemFileIo().Close(fd);
    throw EEasyDatabaseError(
        std::string("TEasyDatabase.Open - Invalid password or corrupted database file.") +
        kPasswordOrInitialBlockHint);
  }
}

void TEasyDatabase::Open() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (Connected()) return;
  // Only a temporary database may open without a DatabaseName.
  if (database_name_.empty() && !temporary_) {
    throw ETblException(kTblDatabaseNameMissing, {}, name_);
  }
  ResolveSession();
  // With HandleShared, a connected database of the session that has the same name lends its
  // handle, and no connection of its own is made.
  if (!(handle_shared_ && BorrowHandle())) {
    if (IsDirectoryDatabaseName(database_name_)) {
      if (!SystemFileIo().IsFolder(database_name_)) {
        throw EEasyDatabaseError("TEasyDatabase.Open - Directory \"" + database_name_ +
                                 "\" doesn't exist.");
      }
      // directory_ is set before Connect, so ConnectKey gives the directory, with its trailing
      // "/", to the manager lookup.
      directory_ = WithTrailingSlash(database_name_);
      Connect();
    } else if (!file_name_.empty()) {
      OpenContainerDatabase();
    } else {
      // A name that is neither a path nor paired with a file name connects by DatabaseName alone,
      // as "MEMORY" does.
      Connect();
    }
  }
  session_->NotifyDatabase(*this, true);
}

void TEasyDatabase::Close() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (!Connected()) {
    // A database that isn't connected only has its open count reset.
    open_count_ = 0;
    return;
  }
  if (session_ != nullptr) session_->NotifyDatabase(*this, false);
  // The loop walks a copy, since closing a dataset may change datasets_ while the loop runs.
  std::vector<TEasyDatasetLink*> attached = datasets_;
  for (TEasyDatasetLink* dataset : attached) {
    if (dataset->LinkActive()) dataset->CloseLink();
  }
  Disconnect();
  open_count_ = 0;
}

void TEasyDatabase::CreateDatabase() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (file_name_.empty()) throw EEasyDatabaseError("DatabaseFileName property is blank.");
  if (Connected()) throw EEasyDatabaseError("CreateDatabase error. Database is connected.");
  // CreateDatabase can run before any Open, so it resolves the session itself when needed.
  if (session_ == nullptr) ResolveSession();
  Connect();
  // The temporary connection is dropped both on failure and on success, so CreateDatabase always
  // leaves the database closed.
  try {
    handle_->CreateDatabase();
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
}

void TEasyDatabase::CreateDatabase(const std::string& file_name) {
  SetDatabaseFileName(file_name);
  CreateDatabase();
}

bool TEasyDatabase::Encrypted() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  return ContainerEncrypted();
}

bool TEasyDatabase::Exists() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  if (Connected()) return handle_->DatabaseExists();
  if (IsDirectoryDatabaseName(database_name_)) return SystemFileIo().IsFolder(database_name_);
  // For a container, an in-memory database is looked up among the loaded containers, and any other
  // is looked up on disk.
  if (!file_name_.empty() && !IsMemoryDatabaseName(database_name_)) {
    if (in_memory_) {
      return TPFSManager::Instance().FindPFS(file_name_, kStoreModeContainer) != nullptr;
    }
    return DiskFileExists(file_name_);
  }
  // A "MEMORY" database, or a non-path name with no file name, counts as existing.
  return true;
}

}  // namespace hintarium::edb
