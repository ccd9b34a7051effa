#pragma once

#include "edb/container/plain_file_system.h"

namespace hintarium::edb {

// Files held in memory (store mode 3); each lives as long as the plain file system.
class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  explicit TMemoryPlainFileSystem(const std::string& name = "MEMORY");
  ~TMemoryPlainFileSystem() override;

  // A name already open gives that file again (emptied when create, at position 0, ReadOnly
  // as asked); a new name must be created.
  TAbstractFile* OpenFile(const std::string& name, bool create, bool read_only,
                          bool exclusive) override;
  // Does nothing: a memory file lives as long as its plain file system.
  void CloseFile(TAbstractFile* file) override;
  // Frees the file of that name.
  bool DeleteFile(const std::string& name) override;
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  bool FileExists(const std::string& name) override;
  // Adds the whole names, extension included.
  void FindFiles(const std::string& extension, std::vector<std::string>& names) override;
};

}  // namespace hintarium::edb
