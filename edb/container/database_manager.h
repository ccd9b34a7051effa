#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "edb/container/abstract_file.h"
#include "edb/container/database_file_mode.h"
#include "edb/container/plain_file_system.h"

namespace hintarium::edb {

class TEasyDatabase;
class TEasyDatasetLink;
class TEasySessionManager;
class TESFSPlainFileSystem;

// The shared, process-wide handle of one open database location (a container path, a
// directory or a memory store). Every database component and dataset of that location goes
// through it; it is made by the first connect and destroyed when its last database and
// dataset are gone, which closes its container. All managers live in one list under one
// process-wide lock, taken after the session lock and before the plain file systems' lock.
class TEasyDatabaseManager {
 public:
  // The process-wide manager lock.
  static std::recursive_mutex& Lock();
  // The manager of the database's location, made when none matches: a manager whose
  // location or one of whose databases' DatabaseName equals the key, case-insensitively.
  // Raises ETblException 1084 when it was made under another session.
  static TEasyDatabaseManager* ForDatabase(TEasyDatabase& database);
  // Managers alive.
  static size_t Count();

  TEasyDatabaseManager(const TEasyDatabaseManager&) = delete;
  TEasyDatabaseManager& operator=(const TEasyDatabaseManager&) = delete;

  // Container path, directory (ending with "/") or memory store name; it identifies the
  // database to the table layer.
  const std::string& Location() const { return location_; }
  bool SingleFile() const { return single_file_; }
  uint8_t StoreMode() const { return store_mode_; }
  bool ReadOnly() const { return read_only_; }
  bool InMemory() const { return in_memory_; }
  TDatabaseFileMode DatabaseFileMode() const { return file_mode_; }
  TEasySessionManager* SessionManager() const { return session_manager_; }

  // store mode 0: the database's own; 3 of a container held in memory: its own; 3 of a
  // database not in memory, without create, for a file not yet in memory: the persistent
  // file is copied into a new memory file, position 0. Raises EPlainFileError when the file
  // can't be opened.
  TAbstractFile* OpenFile(const std::string& name, uint8_t store_mode, bool read_only,
                          bool exclusive, bool create);
  void CloseFile(TAbstractFile* file);
  bool FileExists(const std::string& name, uint8_t store_mode);
  bool DeleteFile(const std::string& name, uint8_t store_mode);
  bool RenameFile(const std::string& old_name, const std::string& new_name, uint8_t store_mode);
  // Copies the memory file of that name into the persistent store, created anew; errors are
  // swallowed.
  void SaveMemoryFile(const std::string& name);

  // Makes an empty container at the location, with the password of GetPassword.
  void CreateDatabase();
  bool DatabaseExists();

  void ConnectDatabase(TEasyDatabase& database);
  // Closes the database's active datasets and removes it; destroys the manager when nothing
  // is left (do not use it afterwards then).
  void DisconnectDatabase(TEasyDatabase& database);
  void ConnectDataset(TEasyDatasetLink& dataset);
  // Removes the dataset; destroys the manager when nothing is left.
  void DisconnectDataset(TEasyDatasetLink& dataset);

  void OpenContainer();
  void CloseContainer();
  // The open container, opened when needed; nullptr for other locations and when it can't be
  // opened (missing, wrong password, damaged).
  TESFSPlainFileSystem* Container();
  // The Password of the first connected database that is not temporary and whose
  // DatabaseName or DatabaseFileName equals the location; empty when none.
  std::string GetPassword() const;

  size_t DatabaseCount() const { return databases_.size(); }
  size_t DatasetCount() const { return datasets_.size(); }

 private:
  TEasyDatabaseManager(const std::string& location, uint8_t store_mode,
                       TEasySessionManager* session_manager);
  ~TEasyDatabaseManager();

  bool Matches(const std::string& key) const;
  void DestroyIfUnused();
  uint8_t ResolveStoreMode(uint8_t store_mode) const;
  // The plain file system of a resolved store mode; raises when it can't be had.
  TAbstractPlainFileSystem& PlainFileSystem(uint8_t store_mode);
  TAbstractPlainFileSystem& Persistent();
  TAbstractFile* CopyIntoMemory(const std::string& name, bool read_only, bool exclusive);

  std::string location_;
  bool single_file_;
  uint8_t home_mode_;   // what the location is: directory, container or memory
  uint8_t store_mode_;  // where the tables' files go (a directory's may move to memory)
  bool read_only_ = false;
  bool in_memory_ = false;
  TDatabaseFileMode file_mode_ = dfmNormal;
  TEasySessionManager* session_manager_;
  TESFSPlainFileSystem* container_ = nullptr;
  std::vector<TEasyDatabase*> databases_;
  std::vector<TEasyDatasetLink*> datasets_;
};

}  // namespace hintarium::edb
