#pragma once

#include "edb/container/abstract_file.h"

namespace hintarium::edb {

class TESingleFileSystem;

// A file inside the single-file container, identified by its container handle (-1 when
// closed).
class TESFSFile : public TAbstractFile {
 public:
  TESFSFile(TAbstractPlainFileSystem* owner, TESingleFileSystem* container,
            const std::string& file_name, bool exclusive, bool read_only);
  ~TESFSFile() override;

  void SetExclusive(bool exclusive) override;
  void SetReadOnly(bool read_only) override;
  // Raises EPlainFileError when the container can't resize the file.
  void SetSize(int32_t size) override;
  void Close() override;
  void Flush() override;
  // A file that can only be opened read-only comes back open with ReadOnly true.
  void Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Write(const void* buffer, int32_t count) override;
  bool IsOpen() const override { return handle_ >= 0; }
  // Batches the writes of the whole container (all its files).
  void BeginWriteBatch() override;
  void EndWriteBatch() override;

  int32_t Handle() const { return handle_; }

 private:
  bool TryOpen(bool create);

  TESingleFileSystem* container_;
  int32_t handle_ = -1;
};

}  // namespace hintarium::edb
