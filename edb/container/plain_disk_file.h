#pragma once

#include "edb/container/abstract_file.h"
#include "platform/file_io.h"

namespace hintarium::edb {

// A disk file at its plain file system's directory + file name (the name matched without
// regard to letter case). Share modes are advisory locks held while it is open: a shared
// lock, or an exclusive one when Exclusive, so an exclusive open and any other open refuse
// each other. A Temporary file is deleted when it is closed. Only a regular file opens; its
// system calls go through `io`.
class TDiskFile : public TAbstractFile {
 public:
  // directory ends with "/".
  TDiskFile(TAbstractPlainFileSystem* owner, const std::string& directory,
            const std::string& file_name, bool exclusive, bool read_only, bool temporary,
            FileIo& io = SystemFileIo());
  ~TDiskFile() override;

  void SetExclusive(bool exclusive) override;
  void SetReadOnly(bool read_only) override;
  // Raises EPlainFileError with the system's text when the size can't be set.
  void SetSize(int32_t size) override;
  void Close() override;
  void Flush() override;
  // create replaces an existing file. A file that can only be opened read-only comes back
  // open with ReadOnly true.
  void Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int origin) override;
  // count 0 sets the end of the file at the current position.
  int32_t Write(const void* buffer, int32_t count) override;
  bool IsOpen() const override { return fd_ >= 0; }

  // directory + file name as the caller gave it.
  std::string Path() const { return directory_ + file_name_; }

 private:
  bool TryOpen(bool create);

  std::string directory_;
  std::string open_path_;  // the path actually opened
  FileIo& io_;
  int fd_ = -1;
  int64_t position_ = 0;  // where the next Read or Write starts
  bool dirty_ = false;
};

}  // namespace hintarium::edb
