#pragma once

#include <algorithm>
#include <cerrno>

#include "platform/file_io.h"

namespace hintarium {

// The system's files with the faults a test asks for; hand it to the code under test in
// place of SystemFileIo(). All faults are off until set.
class FaultyFileIo : public FileIo {
 public:
  // Reads hand back at most this many bytes per call, as a system may (0: all asked).
  size_t read_chunk = 0;
  // Bytes the disk still has room for; -1: no limit. A write beyond writes what fits, the
  // next one fails with ENOSPC, as on a full disk.
  int64_t space_left = -1;

  ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) override {
    return FileIo::PRead(fd, buffer, Chunk(count), offset);
  }

  ssize_t PReadV(int fd, const iovec* buffers, int count, off_t offset) override {
    if (read_chunk == 0 || count == 0) return FileIo::PReadV(fd, buffers, count, offset);
    return FileIo::PRead(fd, buffers[0].iov_base, Chunk(buffers[0].iov_len), offset);
  }

  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    if (space_left < 0) return FileIo::PWrite(fd, buffer, count, offset);
    if (space_left == 0) {
      errno = ENOSPC;
      return -1;
    }
    ssize_t n = FileIo::PWrite(fd, buffer, std::min(count, size_t(space_left)), offset);
    if (n > 0) space_left -= n;
    return n;
  }

 private:
  size_t Chunk(size_t count) const { return read_chunk == 0 ? count : std::min(count, read_chunk); }
};

}  // namespace hintarium
