#pragma once

#include "edb/container/disk_file_system.h"

namespace hintarium::edb {

// Temporary disk files (store mode 4), kept open until the plain file system goes and
// deleted when closed. They live in a private directory made inside the given one and
// removed with the plain file system, so that no other user of that directory meets them.
class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
 public:
  // name identifies the plain file system; base_directory is where the private directory
  // is made. Raises EPlainFileError when it can't be made.
  TTemporaryPlainFileSystem(const std::string& name, const std::string& base_directory);
  ~TTemporaryPlainFileSystem() override;

  // A name already open gives that file again: emptied when create, at position 0.
  TAbstractFile* OpenFile(const std::string& name, bool create, bool read_only,
                          bool exclusive) override;
  // Does nothing: temporary files stay open until the plain file system goes.
  void CloseFile(TAbstractFile* file) override;
  // Both close an open file of that name first.
  bool DeleteFile(const std::string& name) override;
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
};

}  // namespace hintarium::edb
