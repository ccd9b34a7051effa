#include "mti/random_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hintarium {

RandomFile::~RandomFile() { Close(); }

bool RandomFile::Open(const std::string& path, bool writable) {
  Close();
  fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  writable_ = writable && fd_ >= 0;
  return fd_ >= 0;
}

bool RandomFile::Create(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  writable_ = fd_ >= 0;
  return fd_ >= 0;
}

void RandomFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

int64_t RandomFile::ReadAt(int64_t offset, void* buffer, int64_t length) const {
  if (fd_ < 0 || offset < 0 || length < 0) return -1;
  int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < length) {
    ssize_t n = ::pread(fd_, out + done, size_t(length - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t RandomFile::WriteAt(int64_t offset, const void* buffer, int64_t length) {
  if (fd_ < 0 || !writable_ || offset < 0 || length < 0) return -1;
  int64_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < length) {
    ssize_t n = ::pwrite(fd_, in + done, size_t(length - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t RandomFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool RandomFile::Truncate(int64_t length) {
  return fd_ >= 0 && writable_ && ::ftruncate(fd_, off_t(length)) == 0;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  RandomFile file;
  if (!file.Open(path, false)) return false;
  int64_t size = file.Size();
  if (size < 0) return false;
  contents->resize(size_t(size));
  return file.ReadAt(0, contents->data(), size) == size;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace hintarium
