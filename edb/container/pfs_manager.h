#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edb/container/database_file_mode.h"
#include "edb/container/plain_file_system.h"

namespace hintarium::edb {

// The process-wide registry of open plain file systems, each identified by (name, store
// mode), the name compared case-insensitively; it opens each once and shares it. Every
// operation runs under its lock.
class TPFSManager {
 public:
  // The one instance of the process.
  static TPFSManager& Instance();
  TPFSManager() = default;
  // Destroys every plain file system (their files first).
  ~TPFSManager();
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;

  // nullptr when none is open.
  TAbstractPlainFileSystem* FindPFS(const std::string& name, uint8_t store_mode);
  // The open plain file system of that name and mode, else a new one; nullptr when it can't
  // be made (a missing or unopenable container, an unknown store mode). For containers,
  // read_only is decided when not already asked for, and set from an open one.
  TAbstractPlainFileSystem* GetPFSHandle(const std::string& name, const std::string& password,
                                         TDatabaseFileMode mode, bool in_memory, bool& read_only,
                                         uint8_t store_mode);
  // Creates a new container (closing an open one of that name first); it stays open only
  // when in_memory. False on any failure.
  bool CreatePFS(const std::string& name, const std::string& password, TDatabaseFileMode mode,
                 bool in_memory);
  // Closes and forgets the container of that name.
  void ClosePFS(const std::string& name, bool in_memory);

  // A new plain file system, not registered; nullptr for a container file that does not
  // exist. Raises what making it raises, "TPFSManager.GetPFSHandle - Unsuuported file store
  // mode." for an unknown store mode.
  static std::unique_ptr<TAbstractPlainFileSystem> MakePFS(const std::string& name,
                                                           const std::string& password,
                                                           bool in_memory, bool& read_only,
                                                           uint8_t store_mode);

 private:
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TAbstractPlainFileSystem>> list_;
};

// Whether a container file must be opened read-only: it can't be opened for reading and
// writing with other writers barred, has the read-only attribute, or its attributes can't
// be written back.
bool ContainerNeedsReadOnly(const std::string& path);

}  // namespace hintarium::edb
