#include "edb/container/plain_disk_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "edb/container/disk_path.h"

namespace hintarium {

TDiskFile::TDiskFile(TAbstractPlainFileSystem* owner, const std::string& directory,
                     const std::string& file_name, bool exclusive, bool read_only,
                     bool temporary)
    : TAbstractFile(owner, file_name, exclusive, read_only, temporary), directory_(directory) {}

TDiskFile::~TDiskFile() { Close(); }

void TDiskFile::SetExclusive(bool exclusive) {
  bool changed = exclusive != exclusive_;
  exclusive_ = exclusive;
  if (changed && IsOpen()) Reopen();
}

void TDiskFile::SetReadOnly(bool read_only) {
  bool changed = read_only != read_only_;
  read_only_ = read_only;
  if (changed && IsOpen()) Reopen();
}

bool TDiskFile::TryOpen(bool create) {
  std::string path = ResolveDiskPath(directory_, file_name_);
  // The read-only attribute refuses writers whatever the process's rights are.
  if (!read_only_ && HasReadOnlyAttribute(path)) return false;
  int flags = (read_only_ ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  if (flock(fd, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // Replace only once the lock shows that nobody else holds the file exclusively.
  if (create && (read_only_ || ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return false;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);  // table files are read by record
  fd_ = fd;
  open_path_ = path;
  dirty_ = create;
  return true;
}

void TDiskFile::Open(bool create) {
  Close();
  if (TryOpen(create)) return;
  if (create) throw EPlainFileError("Cannot create file \"" + Path() + "\"");
  if (read_only_) throw EPlainFileError("Cannot open file \"" + Path() + "\"");
  read_only_ = true;
  if (TryOpen(false)) return;
  read_only_ = false;
  throw EPlainFileError("Cannot open file \"" + Path() + "\"");
}

void TDiskFile::Close() {
  if (fd_ < 0) return;
  if (!temporary_) Flush();
  ::close(fd_);
  fd_ = -1;
  if (temporary_) ::unlink(open_path_.c_str());
}

void TDiskFile::Flush() {
  if (fd_ >= 0 && dirty_) {
    fsync(fd_);
    dirty_ = false;
  }
}

void TDiskFile::SetSize(int32_t size) {
  Seek(size, 0);
  if (fd_ < 0 || size < 0 || ftruncate(fd_, size) != 0) {
    int error = fd_ < 0 ? EBADF : size < 0 ? EINVAL : errno;
    throw EPlainFileError("TDiskFile.SetSize - " + std::string(std::strerror(error)));
  }
  dirty_ = true;
}

int32_t TDiskFile::Read(void* buffer, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  int32_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::read(fd_, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TDiskFile::Seek(int32_t offset, int origin) {
  if (fd_ < 0) return 0;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t result = lseek(fd_, offset, whence);
  if (result < 0) result = lseek(fd_, 0, SEEK_CUR);
  return static_cast<int32_t>(result);
}

int32_t TDiskFile::Write(const void* buffer, int32_t count) {
  if (fd_ < 0 || read_only_ || count < 0) return 0;
  dirty_ = true;
  if (count == 0) {
    off_t position = lseek(fd_, 0, SEEK_CUR);
    if (position >= 0 && ftruncate(fd_, position) != 0) dirty_ = false;  // nothing changed
    return 0;
  }
  int32_t done = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

}  // namespace hintarium
