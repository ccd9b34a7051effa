#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hintarium {

int FileIo::Open(const std::string& path, int flags, mode_t mode) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again once
  // the file is known to be a regular one.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

ssize_t FileIo::PRead(int fd, void* buffer, size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t FileIo::PWrite(int fd, const void* buffer, size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}

int FileIo::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int FileIo::Sync(int fd) { return ::fsync(fd); }

int FileIo::Close(int fd) { return ::close(fd); }

namespace {

// Repeats `call(done)` (bytes moved, or -1) over short and interrupted transfers until `count`
// bytes have moved, the end of the file is reached or the system fails.
template <typename Call>
int64_t Whole(int64_t count, Call call) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = call(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

int64_t FileIo::ReadFully(int fd, void* buffer, int64_t count, int64_t offset) {
  auto* out = static_cast<char*>(buffer);
  return Whole(count, [&](int64_t done) { return PRead(fd, out + done, size_t(count - done), off_t(offset + done)); });
}

int64_t FileIo::WriteFully(int fd, const void* buffer, int64_t count, int64_t offset) {
  const auto* in = static_cast<const char*>(buffer);
  return Whole(count, [&](int64_t done) { return PWrite(fd, in + done, size_t(count - done), off_t(offset + done)); });
}

FileIo& SystemFileIo() {
  static FileIo io;
  return io;
}

bool CanWriteFile(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

std::string OpenFailureText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENXIO:
      return "not a regular file";
    case ENOENT:
      return "no such file";
    default:
      return std::strerror(error);
  }
}

}  // namespace hintarium
