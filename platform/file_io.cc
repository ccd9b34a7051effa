/*
 * Thin wrappers around POSIX file calls, gathered in FileIo. Test doubles such as FailingFileIo
 * and FaultyFileIo override its PRead and PWrite to inject faults. ReadFully and WriteFully loop
 * over those same virtual calls, so injected short reads and full disks reach them too. OpenShared
 * and InUse layer ClaimShareMode on top of Open. SystemFileIo hands out one shared instance for
 * the real system.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace hintarium {

int FileIo::Open(const std::string& path, int flags, mode_t mode) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again once
  // the file is known to be a regular one.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st {};
  // Anything but a regular file, such as a folder, FIFO or device, is closed and reported as
  // ENXIO. OpenFailureText turns ENXIO into "not a regular file".
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  // Blocking mode is restored unless the caller asked for O_NONBLOCK itself.
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

ssize_t FileIo::PRead(int fd, void* buffer, size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t FileIo::PReadV(int fd, const iovec* buffers, int count, off_t offset) {
  return ::preadv(fd, buffers, count, offset);
}

ssize_t FileIo::PWrite(int fd, const void* buffer, size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}

int FileIo::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int FileIo::Sync(int fd) { return ::fsync(fd); }

int FileIo::Close(int fd) { return ::close(fd); }

int64_t FileIo::Size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

namespace {

// Repeats `call(done)` (bytes moved, or -1) over short and interrupted transfers until `count`
// bytes have moved, the end of the file is reached or the system fails.
template <typename Call>
int64_t Whole(int64_t count, Call call) {
  int64_t done = 0;
  // With count 100, a call moving 60 and then one moving 40 returns 100. EINTR is retried. A 0
  // (end of file) or any other error stops the loop and returns the bytes moved so far, so a
  // result below count means a short transfer.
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
  return Whole(count, [&](int64_t done) {
    return PRead(fd, out + done, size_t(count - done), off_t(offset + done));
  });
}

int64_t FileIo::WriteFully(int fd, const void* buffer, int64_t count, int64_t offset) {
  const auto* in = static_cast<const char*>(buffer);
  return Whole(count, [&](int64_t done) {
    return PWrite(fd, in + done, size_t(count - done), off_t(offset + done));
  });
}

int FileIo::OpenShared(const std::string& path, FileAccess access, FileShare share, bool replace) {
  int flags = access == FileAccess::kRead ? O_RDONLY : O_RDWR;
  // The file is created only when replace is set; otherwise a missing file fails.
  if (replace) flags |= O_CREAT;
  int fd = Open(path, flags, 0666);
  if (fd < 0) return -1;
  // On refusal the descriptor is closed and kShareRefused is returned with EWOULDBLOCK. This keeps
  // it apart from the -1 of a failed open.
  if (!ClaimShareMode(fd, access, share)) {
    Close(fd);
    errno = EWOULDBLOCK;
    return kShareRefused;
  }
  // Emptied only once the claim shows that nobody else's share mode forbids it.
  if (replace && Truncate(fd, 0) != 0) {
    // errno is saved because Close may overwrite it.
    int error = errno;
    Close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool FileIo::InUse(const std::string& path) {
  int fd = Open(path, O_RDONLY);
  // A file that cannot be opened counts as not in use.
  if (fd < 0) return false;
  bool in_use = !ClaimShareMode(fd, FileAccess::kRead, FileShare::kExclusive);
  Close(fd);
  return in_use;
}

void FileIo::AdviseRandomAccess(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM); }

int FileIo::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int FileIo::RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS means the kernel or file system lacks the flag, and only then does the code
  // fall back to a check followed by a plain rename. Other errors are returned as they are.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  if (Exists(to)) {
    errno = EEXIST;
    return -1;
  }
  return Rename(from, to);
}

int FileIo::Remove(const std::string& path) { return ::unlink(path.c_str()); }

bool FileIo::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool FileIo::NameTaken(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link takes the name even though Exists
  // reports false for it.
  return ::lstat(path.c_str(), &st) == 0;
}

bool FileIo::IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileIo::IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileIo::HasReadOnlyAttribute(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // True only when no write bit is set for user, group or others. A missing file gives false.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool FileIo::CanChangeAttributes(const std::string& path) {
  struct stat st {};
  // Probes with chmod to the file's current permission bits, which leaves the mode as it was.
  return ::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), st.st_mode & 07777) == 0;
}

std::vector<std::string> FileIo::FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // An empty folder name means the current folder. A folder that cannot be opened gives an empty
  // list, just like an empty folder.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

std::string FileIo::MakeUniqueFolder(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place; on failure an empty string is returned.
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool FileIo::CreateFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // True also when the folder already existed, and false when the path exists as a file.
  return !error && IsFolder(path);
}

int FileIo::RemoveFolder(const std::string& folder) { return ::rmdir(folder.c_str()); }

FileIo& SystemFileIo() {
  // Never destroyed: process-wide objects (the engine's registry of plain file systems) close
  // their files while statics are torn down, in an order no one controls.
  static FileIo* const io = new FileIo;
  return *io;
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
      // Any other error gets the system's own text.
      return std::strerror(error);
  }
}

std::string SystemMessage(int error) { return std::strerror(error); }

}  // namespace hintarium
