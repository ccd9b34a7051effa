#pragma once

#include <memory>
#include <vector>

#include "edb/container/abstract_file.h"

namespace hintarium::edb {

// A file held in memory; it can only be created, never opened from anywhere.
class TMemoryFile : public TAbstractFile {
 public:
  TMemoryFile(TAbstractPlainFileSystem* owner, const std::string& file_name, bool exclusive,
              bool read_only);
  ~TMemoryFile() override;

  void SetSize(int32_t size) override;
  // Frees the bytes.
  void Close() override;
  void Flush() override {}
  // Raises "TMemoryFile.Open - File cannot be open, only creation is available." unless
  // create.
  void Open(bool create) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Write(const void* buffer, int32_t count) override;
  bool IsOpen() const override { return data_ != nullptr; }

 private:
  std::unique_ptr<std::vector<uint8_t>> data_;
  int64_t position_ = 0;
};

}  // namespace hintarium::edb
