/*
 * Holds a file's bytes in a heap vector owned by the file object, together with a 64-bit position.
 * Open can only create, giving a new empty vector at position 0. Close drops the bytes, so until
 * the next create every read, write and seek returns 0. Seek may leave the position negative or
 * past the end. Reads and writes treat a negative position as nothing to do. A write past the end
 * grows the vector.
 */
#include "edb/container/plain_memory_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hintarium::edb {

TMemoryFile::TMemoryFile(TAbstractPlainFileSystem* owner, const std::string& file_name,
                         bool exclusive, bool read_only)
    : TAbstractFile(owner, file_name, exclusive, read_only, false) {}

TMemoryFile::~TMemoryFile() { Close(); }

void TMemoryFile::Open(bool create) {
  if (!create) {
    throw EPlainFileError("TMemoryFile.Open - File cannot be open, only creation is available.");
  }
  data_ = std::make_unique<std::vector<uint8_t>>();
  position_ = 0;
}

void TMemoryFile::Close() {
  data_.reset();
  position_ = 0;
}

void TMemoryFile::SetSize(int32_t size) {
  // A closed file or a negative size raises, with the same message in both cases.
  if (data_ == nullptr || size < 0) throw EPlainFileError("TMemoryFile.SetSize - Out of memory");
  data_->resize(static_cast<size_t>(size));
  // Shrinking pulls a later position back to the new end: position 5 with SetSize(2) becomes 2.
  position_ = std::min<int64_t>(position_, size);
}

int32_t TMemoryFile::Read(void* buffer, int32_t count) {
  if (data_ == nullptr || count <= 0 || position_ < 0) return 0;
  int64_t available = static_cast<int64_t>(data_->size()) - position_;
  if (available <= 0) return 0;
  // At most the bytes left are copied: size 10, position 7, count 5 gives n = 3.
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, available));
  std::memcpy(buffer, data_->data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TMemoryFile::Seek(int32_t offset, int origin) {
  if (data_ == nullptr) return 0;
  // Origin 0 is the start, 1 the current position and any other value the end. The result is not
  // range-checked.
  int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int64_t>(data_->size());
  position_ = base + offset;
  return static_cast<int32_t>(position_);
}

int32_t TMemoryFile::Write(const void* buffer, int32_t count) {
  if (data_ == nullptr || count <= 0 || position_ < 0) return 0;
  int64_t end = position_ + count;
  // A write whose end would pass INT32_MAX writes nothing, keeping sizes within the 32-bit
  // interface.
  if (end > INT32_MAX) return 0;
  // resize zero-fills the new bytes, which becomes the gap left by a seek past the end.
  if (end > static_cast<int64_t>(data_->size())) data_->resize(static_cast<size_t>(end));
  std::memcpy(data_->data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

}  // namespace hintarium::edb
