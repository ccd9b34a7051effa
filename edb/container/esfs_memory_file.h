#pragma once

#include <vector>

#include "edb/container/esfs_file.h"

namespace hintarium::edb {

// A growable memory buffer; it can only be created, never opened.
class TESFSMemoryFile : public TESFSAbstractFile {
 public:
  using TESFSAbstractFile::TESFSAbstractFile;

  void SetSize(int64_t size) override;
  void Close() override;
  void Flush() override {}
  // Open(false) raises "TESFSMemoryFile.Open - File cannot be open, only creation is available."
  bool Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int64_t Seek(int origin, int64_t offset) override;
  int32_t Write(const void* buffer, int32_t count) override;

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace hintarium::edb
