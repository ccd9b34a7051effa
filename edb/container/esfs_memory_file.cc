/*
 * An in-memory file kept in a byte vector with its own position. Writes past the end grow the
 * vector, reads stop at its end, and Close releases the storage.
 */
#include "edb/container/esfs_memory_file.h"

#include <algorithm>
#include <cstring>

#include "edb/container/container_error.h"

namespace hintarium::edb {

void TESFSMemoryFile::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  // Shrinking pulls the position back to the new end. Growing leaves the position alone and fills
  // the new bytes with zeros.
  position_ = std::min<int64_t>(position_, static_cast<int64_t>(data_.size()));
}

void TESFSMemoryFile::Close() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

bool TESFSMemoryFile::Open(bool create) {
  if (!create) {
    throw EContainerError(
        "TESFSMemoryFile.Open - File cannot be open, only creation is available.");
  }
  // Creating always starts empty and discards any earlier contents.
  data_.clear();
  position_ = 0;
  return true;
}

int32_t TESFSMemoryFile::Read(void* buffer, int32_t count) {
  int64_t size = static_cast<int64_t>(data_.size());
  if (count <= 0 || position_ >= size) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TESFSMemoryFile::Seek(int origin, int64_t offset) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int64_t>(data_.size());
  // A position before 0 is clamped to 0 rather than refused. A position past the end is kept: Read
  // there returns 0, and Write fills the gap with zeros.
  position_ = std::max<int64_t>(base + offset, 0);
  return position_;
}

int32_t TESFSMemoryFile::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

}  // namespace hintarium::edb
