#pragma once

#include "edb/container/plain_file_system.h"
#include "platform/file_io.h"

namespace hintarium::edb {

// The files of a directory database: ordinary disk files in one directory (store mode 1).
class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  // The directory gets a trailing "/" when it lacks one.
  explicit TDiskPlainFileSystem(const std::string& directory, uint8_t store_mode = kStoreModeDisk);
  ~TDiskPlainFileSystem() override;

  // A name already open raises "TDiskPlainFileSystem.OpenFile - File "<path>" is already
  // open.".
  TAbstractFile* OpenFile(const std::string& name, bool create, bool read_only,
                          bool exclusive) override;
  // Frees the file object.
  void CloseFile(TAbstractFile* file) override;
  // False while the file is open (here or by another process).
  bool DeleteFile(const std::string& name) override;
  // False while the file is open, and when a file of the new name exists (other than the
  // old one in another case).
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  bool FileExists(const std::string& name) override;
  // Adds the names without their extension.
  void FindFiles(const std::string& extension, std::vector<std::string>& names) override;

  // The directory, ending with "/".
  const std::string& Directory() const { return directory_; }
  // The files opened from now on make their system calls through `io`.
  void SetFileIo(FileIo& io) { io_ = &io; }

 protected:
  std::string directory_;
  FileIo* io_ = &SystemFileIo();
};

}  // namespace hintarium::edb
