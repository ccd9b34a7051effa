#include "mti/definition_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/file_io.h"
#include "platform/share_mode.h"

namespace hintarium::mti {

DefinitionLock::~DefinitionLock() { Close(); }

bool DefinitionLock::TryOpen(const std::string& path, TableOpenMode mode) {
  Close();
  int flags = mode == TableOpenMode::kReadWrite ? O_RDWR : O_RDONLY;
  int fd = SystemFileIo().Open(path, flags);
  if (fd < 0) return false;
  // The share modes: writers refused beside a writer or a read-only opener; the design-time
  // open refuses nobody.
  FileAccess access = mode == TableOpenMode::kReadWrite ? FileAccess::kReadWrite : FileAccess::kRead;
  FileShare share = mode == TableOpenMode::kDesignTime ? FileShare::kDenyNone : FileShare::kDenyWrite;
  if (!ClaimShareMode(fd, access, share)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool DefinitionLock::Open(const std::string& path, TableOpenMode mode, int retries) {
  if (TryOpen(path, mode)) return true;
  for (int i = 0; i < retries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (TryOpen(path, mode)) return true;
  }
  return false;
}

void DefinitionLock::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool DefinitionLock::ReadAll(std::string* contents) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  contents->resize(size_t(st.st_size));
  size_t done = 0;
  while (done < contents->size()) {
    ssize_t n = ::pread(fd_, contents->data() + done, contents->size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace hintarium::mti
