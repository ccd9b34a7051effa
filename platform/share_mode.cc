// FileIo's share modes, kept as advisory locks on bytes beyond any file's data.
#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_io.h"

namespace hintarium {
namespace {

// One lock byte per kind of claim, far beyond any data, each held as a shared lock by the
// opens that make that claim. Locks on these bytes never touch the file's contents.
constexpr off_t kLockBase = INT64_MAX - 16;
enum LockByte { kReading = 0, kWriting = 1, kDenyingRead = 2, kDenyingWrite = 3 };

bool Lock(int fd, int byte, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  while (fcntl(fd, F_OFD_SETLK, &lock) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether another open of the file holds a claim on `byte`.
bool HeldByOther(int fd, int byte) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) < 0) return false;
  return lock.l_type != F_UNLCK;
}

bool LocksUnsupported() { return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP; }

}  // namespace

bool FileIo::ClaimShareMode(int fd, FileAccess access, FileShare share) {
  bool claims[4] = {
      access != FileAccess::kWrite,
      access != FileAccess::kRead,
      share == FileShare::kDenyRead || share == FileShare::kExclusive,
      share == FileShare::kDenyWrite || share == FileShare::kExclusive,
  };
  for (int byte = 0; byte < 4; ++byte) {
    if (claims[byte] && !Lock(fd, byte, F_RDLCK)) {
      if (LocksUnsupported()) return true;
      for (int held = 0; held < byte; ++held) Lock(fd, held, F_UNLCK);
      return false;
    }
  }
  // Each access conflicts with the refusal of it, and each refusal with that access.
  const int opposite[4] = {kDenyingRead, kDenyingWrite, kReading, kWriting};
  for (int byte = 0; byte < 4; ++byte) {
    if (claims[byte] && HeldByOther(fd, opposite[byte])) {
      for (int held = 0; held < 4; ++held) {
        if (claims[held]) Lock(fd, held, F_UNLCK);
      }
      return false;
    }
  }
  return true;
}

}  // namespace hintarium
