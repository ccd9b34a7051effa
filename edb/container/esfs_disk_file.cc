#include "edb/container/esfs_disk_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "edb/container/container_error.h"
#include "platform/file_io.h"

namespace hintarium::edb {

namespace {

// The write lock that one writer holds at a time (open-file-description lock on one byte,
// far beyond any real data).
constexpr off_t kWriterLockOffset = 0x7FFFFFFFFFFFFFF0;

bool LockWriterByte(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kWriterLockOffset;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool LockWriter(int fd) { return LockWriterByte(fd, F_WRLCK); }

}  // namespace

WriterRefusal::~WriterRefusal() {
  if (fd_ >= 0) ::close(fd_);
}

bool WriterRefusal::Hold(const std::string& path) {
  if (fd_ >= 0) return true;
  int fd = SystemFileIo().Open(path, O_RDONLY, 0);
  if (fd < 0) return false;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 || !LockWriterByte(fd, F_RDLCK)) {
    int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  return true;
}

TESFSDiskFile::~TESFSDiskFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TESFSDiskFile::Reopen() {
  int64_t position = GetPosition();
  Close();
  Open(false);
  if (IsOpen()) Seek(0, position);
}

void TESFSDiskFile::SetExclusive(bool exclusive) {
  bool changed = exclusive != exclusive_;
  exclusive_ = exclusive;
  if (changed && IsOpen()) Reopen();
}

void TESFSDiskFile::SetReadOnly(bool read_only) {
  bool changed = read_only != read_only_;
  read_only_ = read_only;
  if (changed && IsOpen()) Reopen();
}

bool TESFSDiskFile::TakeLocks() {
  if (flock(fd_, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
  if (!read_only_ && !LockWriter(fd_)) return false;
  return true;
}

bool TESFSDiskFile::Open(bool create) {
  lock_refused_ = false;
  if (fd_ >= 0) Close();
  int flags = read_only_ ? O_RDONLY : O_RDWR;
  if (create) flags |= O_CREAT;
  int fd = SystemFileIo().Open(file_name_, flags, 0666);
  open_error_ = fd < 0 ? errno : 0;
  if (fd < 0) return false;
  fd_ = fd;
  position_ = 0;
  if (!TakeLocks()) {
    lock_refused_ = errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  written_ = create;
  // Replacing happens only once the locks show nobody else has the file open.
  if (create && ftruncate(fd_, 0) != 0) {
    Close();
    return false;
  }
  return true;
}

void TESFSDiskFile::Close() {
  if (fd_ < 0) return;
  Flush();
  ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

void TESFSDiskFile::Flush() {
  if (fd_ >= 0 && !read_only_ && written_) fsync(fd_);
  written_ = false;
}

void TESFSDiskFile::SetSize(int64_t size) {
  Seek(0, size);
  written_ = true;
  if (fd_ < 0 || ftruncate(fd_, size) != 0) {
    throw EContainerError("TESFSDiskFile.SetSize - " + std::string(std::strerror(errno)));
  }
}

int32_t TESFSDiskFile::Read(void* buffer, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  int32_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(fd_, bytes + done, static_cast<size_t>(count - done), position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

// One system call for the whole list; a short or interrupted transfer ends it there.
int64_t TESFSDiskFile::ReadScattered(const iovec* buffers, int count) {
  if (fd_ < 0 || count <= 0) return 0;
  ssize_t n;
  do {
    n = ::preadv(fd_, buffers, count, position_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  position_ += n;
  return n;
}

int64_t TESFSDiskFile::GetSize() {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return 0;
  return info.st_size;
}

// The position is kept here rather than in the system: a position before the start is
// refused and leaves it where it was.
int64_t TESFSDiskFile::Seek(int origin, int64_t offset) {
  if (fd_ < 0) return 0;
  int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : GetSize();
  int64_t target = base + offset;
  if (target >= 0) position_ = target;
  return position_;
}

int32_t TESFSDiskFile::Write(const void* buffer, int32_t count) {
  if (fd_ < 0) return 0;
  written_ = true;
  if (count == 0) {
    if (ftruncate(fd_, position_) != 0) return 0;
    return 0;
  }
  int32_t done = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done), position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

}  // namespace hintarium::edb
