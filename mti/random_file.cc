/*
 * Gives the table files offset-based reads and writes through a FileIo, which supplies the
 * descriptor and does the full transfers; Open and Create first close whatever file is held, and
 * each transfer returns -1 without touching the file when none is open, an offset or length is
 * negative, or a write is asked of a read-only file.
 */
#include "mti/random_file.h"

#include <fcntl.h>

namespace hintarium::mti {

RandomFile::~RandomFile() { Close(); }

bool RandomFile::Open(const std::string& path, bool writable, FileIo& io) {
  Close();
  io_ = &io;
  fd_ = io.Open(path, writable ? O_RDWR : O_RDONLY);
  // Writable stays false after a failed open, so later writes and truncation are refused.
  writable_ = writable && fd_ >= 0;
  return fd_ >= 0;
}

bool RandomFile::Create(const std::string& path, FileIo& io) {
  Close();
  io_ = &io;
  fd_ = io.Open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  writable_ = fd_ >= 0;
  return fd_ >= 0;
}

void RandomFile::Close() {
  // The descriptor is closed only through the FileIo that opened it, and closing twice is harmless
  // because fd_ is reset.
  if (fd_ >= 0) io_->Close(fd_);
  fd_ = -1;
  writable_ = false;
}

int64_t RandomFile::ReadAt(int64_t offset, void* buffer, int64_t length) const {
  if (fd_ < 0 || offset < 0 || length < 0) return -1;
  return io_->ReadFully(fd_, buffer, length, offset);
}

int64_t RandomFile::WriteAt(int64_t offset, const void* buffer, int64_t length) {
  if (fd_ < 0 || !writable_ || offset < 0 || length < 0) return -1;
  return io_->WriteFully(fd_, buffer, length, offset);
}

int64_t RandomFile::Size() const { return fd_ < 0 ? -1 : io_->Size(fd_); }

bool RandomFile::Truncate(int64_t length) {
  return fd_ >= 0 && writable_ && io_->Truncate(fd_, off_t(length)) == 0;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  RandomFile file;
  if (!file.Open(path, false)) return false;
  int64_t size = file.Size();
  if (size < 0) return false;
  contents->resize(size_t(size));
  // Succeeds only when the read returns exactly the size measured just before it.
  return file.ReadAt(0, contents->data(), size) == size;
}

}  // namespace hintarium::mti
