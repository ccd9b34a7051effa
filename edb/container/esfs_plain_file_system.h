#pragma once

#include <memory>

#include "edb/container/database_file_mode.h"
#include "edb/container/plain_file_system.h"

namespace hintarium::edb {

class TESingleFileSystem;

// The files inside one single-file container (store mode 2).
class TESFSPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  // Opens or (create) makes the container; the file mode gives the geometry of a new one
  // and becomes the process-wide pages-per-extent threshold. Raises what the container
  // raises (wrong password, damaged header, missing part).
  TESFSPlainFileSystem(const std::string& path, bool create, bool in_memory, bool read_only,
                       TDatabaseFileMode mode, const std::string& password);
  ~TESFSPlainFileSystem() override;

  // A name already open raises "TESFSPlainFileSystem.OpenFile - File "<name>" is already
  // open.".
  TAbstractFile* OpenFile(const std::string& name, bool create, bool read_only,
                          bool exclusive) override;
  // Frees the file object.
  void CloseFile(TAbstractFile* file) override;
  bool DeleteFile(const std::string& name) override;
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  bool FileExists(const std::string& name) override;
  // Adds the names of the root's files without their extension, each once.
  void FindFiles(const std::string& extension, std::vector<std::string>& names) override;

  TESingleFileSystem& Container() { return *container_; }
  bool InMemory() const { return in_memory_; }
  bool ReadOnly() const { return read_only_; }
  bool IsEncrypted() const;

 private:
  std::unique_ptr<TESingleFileSystem> container_;
  bool in_memory_;
  bool read_only_;
};

}  // namespace hintarium::edb
