#pragma once

#include <cerrno>

#include "platform/file_io.h"

namespace hintarium {

// The system's files, except that writes fail once `armed`, as on a full disk.
class FailingFileIo : public FileIo {
 public:
  bool armed = false;

  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    if (!armed) return FileIo::PWrite(fd, buffer, count, offset);
    errno = ENOSPC;
    return -1;
  }
};

}  // namespace hintarium
