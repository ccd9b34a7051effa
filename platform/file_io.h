#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace hintarium {

// The file operations through which the table engines reach the system: descriptors in,
// system results out (-1 with errno on failure). One object serves many files; tests hand an
// engine their own to make a transfer fail.
class FileIo {
 public:
  virtual ~FileIo() = default;

  // Opens `path` with open(2) flags, only when it is (or, with O_CREAT, becomes) a regular
  // file: a FIFO, device, socket or directory is refused with ENXIO without waiting for a
  // peer. O_CLOEXEC is always added.
  virtual int Open(const std::string& path, int flags, mode_t mode = 0666);
  virtual ssize_t PRead(int fd, void* buffer, size_t count, off_t offset);
  virtual ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset);
  virtual int Truncate(int fd, off_t length);
  virtual int Sync(int fd);
  virtual int Close(int fd);

  // Whole transfers: loop over short and interrupted calls; the bytes moved (fewer than asked
  // on a failure or at the end of the file).
  int64_t ReadFully(int fd, void* buffer, int64_t count, int64_t offset);
  int64_t WriteFully(int fd, const void* buffer, int64_t count, int64_t offset);
};

// The operating system's files.
FileIo& SystemFileIo();

// Whether this process may write the file at `path`: the system's answer (access with write
// permission); false for a missing file.
bool CanWriteFile(const std::string& path);

// What a failed open means for the user: "permission denied", "not a regular file", ...
std::string OpenFailureText(int error);

}  // namespace hintarium
