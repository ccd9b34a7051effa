/*
 * Default behaviour for every container file. The size is found by seeking and scattered reads are
 * done one Read per buffer. Checked reads and writes raise on a short transfer, and a copy between
 * two files runs in fixed-size chunks.
 */
#include "edb/container/esfs_file.h"

#include <algorithm>
#include <vector>

#include "edb/container/container_error.h"

namespace hintarium::edb {

int64_t TESFSAbstractFile::GetSize() {
  // Saves the position, seeks to the end to learn the size, then seeks back, so the caller's
  // position is unchanged.
  int64_t position = Seek(1, 0);
  int64_t size = Seek(2, 0);
  Seek(0, position);
  return size;
}

int64_t TESFSAbstractFile::ReadScattered(const iovec* buffers, int count) {
  return ReadInTurn(*this, buffers, count);
}

void TESFSAbstractFile::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw EContainerError("TESFSAbstractFile.ReadBuffer - Stream read error");
  }
}

void TESFSAbstractFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    throw EContainerError("TESFSAbstractFile.WriteBuffer - Stream write error");
  }
}

void TESFSAbstractFile::CopyFrom(TESFSAbstractFile& source, int64_t count) {
  constexpr int64_t kCopyBufferSize = 61440;
  if (count == 0) {
    source.Seek(0, 0);
    count = source.GetSize();
  }
  // The buffer is the smaller of count and 61440 bytes. For example, count 100000 copies 61440
  // bytes and then 38560.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min(count, kCopyBufferSize));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
}

}  // namespace hintarium::edb
