/*
 * Keeps a table's definition file open through one descriptor, -1 while closed, whose access and
 * share mode follow the open mode; Open repeats TryOpen and ReadAll reads the held file from
 * offset 0.
 */
#include "mti/definition_lock.h"

#include <chrono>
#include <thread>

#include "platform/file_io.h"

namespace hintarium::mti {

DefinitionLock::~DefinitionLock() { Close(); }

bool DefinitionLock::TryOpen(const std::string& path, TableOpenMode mode) {
  // Releases any descriptor already held, so a failed attempt leaves the lock closed.
  Close();
  // The share modes: writers refused beside a writer or a read-only opener; the design-time
  // open refuses nobody.
  FileAccess access =
      mode == TableOpenMode::kReadWrite ? FileAccess::kReadWrite : FileAccess::kRead;
  FileShare share =
      mode == TableOpenMode::kDesignTime ? FileShare::kDenyNone : FileShare::kDenyWrite;
  int fd = SystemFileIo().OpenShared(path, access, share, false);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool DefinitionLock::Open(const std::string& path, TableOpenMode mode, int retries) {
  if (TryOpen(path, mode)) return true;
  // With retries 3 this makes up to four attempts with about 600 milliseconds of waiting; zero or
  // fewer retries mean a single attempt.
  for (int i = 0; i < retries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (TryOpen(path, mode)) return true;
  }
  return false;
}

void DefinitionLock::Close() {
  if (fd_ >= 0) SystemFileIo().Close(fd_);
  fd_ = -1;
}

bool DefinitionLock::ReadAll(std::string* contents) const {
  if (fd_ < 0) return false;
  int64_t size = SystemFileIo().Size(fd_);
  if (size < 0) return false;
  contents->resize(size_t(size));
  // Succeeds only when every byte is read; on failure contents has already been resized.
  return SystemFileIo().ReadFully(fd_, contents->data(), size, 0) == size;
}

}  // namespace hintarium::mti
