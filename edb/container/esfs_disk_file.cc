#include "edb/container/esfs_disk_file.h"

#include <cerrno>

#include "edb/container/container_error.h"

namespace hintarium::edb {

namespace {

// The share mode of a container file: an Exclusive open shares with nobody; otherwise readers
// share with everyone and a writer refuses other writers.
FileShare ShareOf(bool exclusive, bool read_only) {
  if (exclusive) return FileShare::kExclusive;
  return read_only ? FileShare::kDenyNone : FileShare::kDenyWrite;
}

}  // namespace

WriterRefusal::~WriterRefusal() {
  if (fd_ >= 0) SystemFileIo().Close(fd_);
}

bool WriterRefusal::Hold(const std::string& path) {
  if (fd_ >= 0) return true;
  int fd = SystemFileIo().OpenShared(path, FileAccess::kRead, FileShare::kDenyWrite, false);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

TESFSDiskFile::~TESFSDiskFile() {
  if (fd_ >= 0) io_->Close(fd_);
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

bool TESFSDiskFile::Open(bool create) {
  lock_refused_ = false;
  if (fd_ >= 0) Close();
  FileAccess access = read_only_ ? FileAccess::kRead : FileAccess::kReadWrite;
  int fd = io_->OpenShared(file_name_, access, ShareOf(exclusive_, read_only_), create);
  lock_refused_ = fd == FileIo::kShareRefused;
  open_error_ = fd == -1 ? errno : 0;
  if (fd < 0) return false;
  fd_ = fd;
  position_ = 0;
  written_ = create;
  return true;
}

void TESFSDiskFile::Close() {
  if (fd_ < 0) return;
  Flush();
  io_->Close(fd_);
  fd_ = -1;
  position_ = 0;
}

void TESFSDiskFile::Flush() {
  if (fd_ >= 0 && !read_only_ && written_) io_->Sync(fd_);
  written_ = false;
}

void TESFSDiskFile::SetSize(int64_t size) {
  Seek(0, size);
  written_ = true;
  if (fd_ < 0 || io_->Truncate(fd_, size) != 0) {
    throw EContainerError("TESFSDiskFile.SetSize - " + SystemMessage(errno));
  }
}

int32_t TESFSDiskFile::Read(void* buffer, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  auto done = static_cast<int32_t>(io_->ReadFully(fd_, buffer, count, position_));
  position_ += done;
  return done;
}

// One system call for the whole list; a short or interrupted transfer ends it there.
int64_t TESFSDiskFile::ReadScattered(const iovec* buffers, int count) {
  if (fd_ < 0 || count <= 0) return 0;
  ssize_t n;
  do {
    n = io_->PReadV(fd_, buffers, count, position_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  position_ += n;
  return n;
}

int64_t TESFSDiskFile::GetSize() {
  int64_t size = fd_ < 0 ? -1 : io_->Size(fd_);
  return size < 0 ? 0 : size;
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
    io_->Truncate(fd_, position_);
    return 0;
  }
  auto done = static_cast<int32_t>(io_->WriteFully(fd_, buffer, count, position_));
  position_ += done;
  return done;
}

}  // namespace hintarium::edb
