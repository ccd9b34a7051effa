#include "platform/file_sync.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/exception.h"

namespace hintarium {
namespace {

// Closes the descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported an error (a delayed write failure).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw Exception(what + " " + path + ": " + SystemMessage(errno));
}

void Sync(const std::string& path, int flags, const char* what) {
  Descriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) Fail(std::string("Could not open ") + what, path);
  if (::fsync(fd.get()) != 0) Fail(std::string("Could not sync ") + what, path);
}

}  // namespace

void SyncFile(const std::string& path) { Sync(path, O_RDONLY, "the file"); }

void SyncFolder(const std::string& folder) {
  Sync(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY, "the folder");
}

void CopyFileContents(const std::string& from, const std::string& to, bool sync) {
  // Non-blocking: a FIFO in place of the file must not wait for a writer (it is refused below).
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) Fail("Could not read", from);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) Fail("Could not read", from);
  if (!S_ISREG(info.st_mode))
    throw Exception("Could not copy " + from + ": it is not a regular file");
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
  if (out.get() < 0) Fail("Could not create", to);
  try {
    // A reflink where the file system shares blocks (btrfs, XFS): no bytes are copied at all.
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) {
      if (sync && ::fsync(out.get()) != 0) Fail("Could not sync the file", to);
      if (!out.Close()) Fail("Could not write", to);
      return;
    }
    // Else in the kernel; a file system that can't (or a kernel without it) takes the loop below.
    off_t copied = 0;
    for (;;) {
      ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, size_t(1) << 30, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && copied == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        break;
      if (n < 0) Fail("Could not copy " + from + " to", to);
      if (n == 0) break;
      copied += n;
    }
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("Could not read", from);
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out.get(), buffer + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) Fail("Could not write", to);
        done += w;
      }
    }
    if (sync && ::fsync(out.get()) != 0) Fail("Could not sync the file", to);
    if (!out.Close()) Fail("Could not write", to);
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

}  // namespace hintarium
