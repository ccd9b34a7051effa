#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "edb/container/database_file_mode.h"

namespace hintarium::edb {

class TEasyDatabaseManager;
class TEasyDatasetLink;
class TEasySession;

// Names a database — a single-file container (DatabaseFileName), a directory (a
// DatabaseName that is a path) or memory ("MEMORY") — and connects to it with a password.
// Datasets find it by DatabaseName in its session.
class TEasyDatabase {
 public:
  // name is the component name that prefixes its ETblException texts; owner groups
  // components as a form does (may be null).
  explicit TEasyDatabase(const std::string& name = "", const void* owner = nullptr);
  // Closes it and leaves its session.
  ~TEasyDatabase();
  TEasyDatabase(const TEasyDatabase&) = delete;
  TEasyDatabase& operator=(const TEasyDatabase&) = delete;

  bool Connected() const { return handle_ != nullptr; }
  void SetConnected(bool connected);
  TDatabaseFileMode DatabaseFileMode() const { return file_mode_; }
  void SetDatabaseFileMode(TDatabaseFileMode mode) { file_mode_ = mode; }
  const std::string& DatabaseFileName() const { return file_name_; }
  // Another value (letter case counting) closes the database first.
  void SetDatabaseFileName(const std::string& file_name);
  const std::string& DatabaseName() const { return database_name_; }
  // ETblException 1080 while connected, 1082 when another database of the session has it.
  void SetDatabaseName(const std::string& database_name);
  // Whether the container has a password: the open container's flag, else its file's
  // header, else false.
  bool Encrypted();
  bool InMemory() const { return in_memory_; }
  // ETblException 1080 for another value while connected.
  void SetInMemory(bool in_memory);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password) { password_ = password; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool HandleShared() const { return handle_shared_; }
  void SetHandleShared(bool shared) { handle_shared_ = shared; }
  bool KeepConnection() const { return keep_connection_; }
  // False while no dataset uses the database closes it.
  void SetKeepConnection(bool keep);
  const std::string& SessionName() const { return session_name_; }
  // ETblException 1080 while connected.
  void SetSessionName(const std::string& session_name);
  // Progress of long operations (none of the database's own operations reports any).
  std::function<void(TEasyDatabase& sender, int percent_done, int process, bool& cancel)>
      OnProgress;

  // Connected := True. Creates a missing container; raises "TEasyDatabase.Open - Invalid
  // password or corrupted database file." when the container can't be opened.
  void Open();
  // Closes the attached datasets and drops the handle.
  void Close();
  void CreateDatabase();
  // Sets DatabaseFileName first.
  void CreateDatabase(const std::string& file_name);
  bool Exists();

  // Engine side.
  const std::string& Name() const { return name_; }
  const void* Owner() const { return owner_; }
  TEasyDatabaseManager* Handle() const { return handle_; }
  TEasySession* Session() const { return session_; }
  // The handle belongs to another database of the session (HandleShared).
  bool HandleBorrowed() const { return handle_borrowed_; }
  // Made by a session for a dataset, not by the user.
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary) { temporary_ = temporary; }
  int OpenCount() const { return open_count_; }
  void SetOpenCount(int count) { open_count_ = count; }
  // The directory of a directory database, ending with "/".
  const std::string& Directory() const { return directory_; }
  // What names the location to the database managers: the directory; else the DatabaseName
  // when it is "MEMORY"; else the DatabaseFileName (a memory database without a file name:
  // its DatabaseName).
  std::string ConnectKey() const;
  // 1 directory, 2 container, 3 memory.
  uint8_t LocationStoreMode() const;
  // Datasets that opened through this database.
  void AttachDataset(TEasyDatasetLink* dataset);
  void DetachDataset(TEasyDatasetLink* dataset);

 private:
  void ResolveSession();
  bool BorrowHandle();
  void OpenContainerDatabase();
  void Connect();
  void Disconnect();
  bool ContainerEncrypted();

  std::string name_;
  const void* owner_;
  std::string database_name_;
  std::string file_name_;
  std::string password_;
  std::string session_name_;
  std::string directory_;
  TDatabaseFileMode file_mode_ = dfmNormal;
  bool in_memory_ = false;
  bool read_only_ = false;
  bool handle_shared_ = false;
  bool keep_connection_ = true;
  bool temporary_ = false;
  bool handle_borrowed_ = false;
  int open_count_ = 0;
  TEasySession* session_ = nullptr;
  TEasyDatabaseManager* handle_ = nullptr;
  std::vector<TEasyDatasetLink*> datasets_;
};

// "MEMORY" in any letter case.
bool IsMemoryDatabaseName(const std::string& name);
// A DatabaseName that is a path names a directory database.
bool IsDirectoryDatabaseName(const std::string& name);

}  // namespace hintarium::edb
