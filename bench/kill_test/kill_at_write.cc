// A preload library for the kill test: counts the calls that change a file or a folder (write,
// pwrite, truncate, sync, rename, unlink, mkdir, rmdir ...) of the process it is loaded into and
// kills that process with SIGKILL right before the N-th, N taken from HINTARIUM_KILL_AT_WRITE.
// With HINTARIUM_WRITE_COUNT_FILE set, the number of such calls is written there at exit.
// Writes to standard output and error don't count. Used only by bench/kill_test; nothing of it
// is in the shipped programs.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Counted calls across all threads; kill_at stays -1 when the variable is unset, and since the
// first counted call is 1, no call is then killed.
std::atomic<long> calls{0};
long kill_at = -1;

struct Setup {
  // Runs when the library is loaded. atol gives 0 for text that is not a number, which, like -1,
  // never matches a count.
  Setup() {
    const char* at = std::getenv("HINTARIUM_KILL_AT_WRITE");
    if (at != nullptr) kill_at = std::atol(at);
  }
  // Runs at normal exit, not after SIGKILL, so a killed run leaves no count file; the count is
  // read once, before the file is opened.
  ~Setup() {
    const char* file = std::getenv("HINTARIUM_WRITE_COUNT_FILE");
    if (file == nullptr) return;
    if (FILE* out = std::fopen(file, "w")) {
      std::fprintf(out, "%ld\n", calls.load());
      std::fclose(out);
    }
  }
} setup;

void Count() {
  // Incremented before the check, so N = 1 kills before the first counted call, and the N-th call
  // itself never reaches the real function.
  long n = ++calls;
  if (n == kill_at) ::raise(SIGKILL);
}

void CountFd(int fd) {
  // Descriptors 0-2 are standard input, output and error; every other descriptor counts, whatever
  // it refers to.
  if (fd > 2) Count();
}

template <typename F>
F Next(const char* name) {
  // RTLD_NEXT finds the next definition after this library in lookup order, which is the real
  // function when the library is preloaded.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  // Resolved once, on the first call, and kept in a function-local static; each wrapper counts,
  // then forwards and returns the real result.
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  CountFd(fd);
  return next(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  CountFd(fd);
  return next(fd, buf, n, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  CountFd(fd);
  return next(fd, buf, n, offset);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  CountFd(fd);
  return next(fd, iov, count);
}
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  static auto next = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  CountFd(fd);
  return next(fd, iov, count, offset);
}
int ftruncate(int fd, off_t length) {
  static auto next = Next<int (*)(int, off_t)>("ftruncate");
  CountFd(fd);
  return next(fd, length);
}
int ftruncate64(int fd, off64_t length) {
  static auto next = Next<int (*)(int, off64_t)>("ftruncate64");
  CountFd(fd);
  return next(fd, length);
}
int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  CountFd(fd);
  return next(fd);
}
int fdatasync(int fd) {
  static auto next = Next<int (*)(int)>("fdatasync");
  CountFd(fd);
  return next(fd);
}
int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  // Path-based calls have no descriptor to filter, so each one counts.
  Count();
  return next(from, to);
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  Count();
  return next(from_dir, from, to_dir, to);
}
int unlink(const char* path) {
  static auto next = Next<int (*)(const char*)>("unlink");
  Count();
  return next(path);
}
int unlinkat(int dir, const char* path, int flags) {
  static auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  Count();
  return next(dir, path, flags);
}
int remove(const char* path) {
  static auto next = Next<int (*)(const char*)>("remove");
  Count();
  return next(path);
}
int rmdir(const char* path) {
  static auto next = Next<int (*)(const char*)>("rmdir");
  Count();
  return next(path);
}
int mkdir(const char* path, mode_t mode) {
  static auto next = Next<int (*)(const char*, mode_t)>("mkdir");
  Count();
  return next(path, mode);
}
ssize_t copy_file_range(int in, off64_t* in_off, int out, off64_t* out_off, size_t n,
                        unsigned flags) {
  static auto next =
      Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
  // Counted by the destination descriptor, the one being written.
  CountFd(out);
  return next(in, in_off, out, out_off, n, flags);
}
ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
  static auto next = Next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
  // As with copy_file_range, the output descriptor decides whether the call counts.
  CountFd(out);
  return next(out, in, offset, n);
}
ssize_t sendfile64(int out, int in, off64_t* offset, size_t n) {
  static auto next = Next<ssize_t (*)(int, int, off64_t*, size_t)>("sendfile64");
  CountFd(out);
  return next(out, in, offset, n);
}

}  // extern "C"
