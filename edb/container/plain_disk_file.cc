/*
 * Implements a disk file over a descriptor obtained through FileIo, keeping its own position and
 * doing each read and write at that offset. For an existing file, Open tries the requested access
 * and falls back to read-only. Close flushes, closes and, for a temporary file, deletes the path
 * it opened. dirty_ records unsynced changes, so Flush calls Sync only after a write, a resize or
 * a create.
 */
#include "edb/container/plain_disk_file.h"

#include <cerrno>

#include "edb/container/disk_path.h"

namespace hintarium::edb {

TDiskFile::TDiskFile(TAbstractPlainFileSystem* owner, const std::string& directory,
                     const std::string& file_name, bool exclusive, bool read_only, bool temporary,
                     FileIo& io)
    : TAbstractFile(owner, file_name, exclusive, read_only, temporary),
      directory_(directory),
      io_(io) {}

TDiskFile::~TDiskFile() { Close(); }

void TDiskFile::SetExclusive(bool exclusive) { SetReopening(exclusive_, exclusive); }

void TDiskFile::SetReadOnly(bool read_only) { SetReopening(read_only_, read_only); }

bool TDiskFile::TryOpen(bool create) {
  std::string path = ResolveDiskPath(directory_, file_name_);
  // The read-only attribute refuses writers whatever the process's rights are.
  if (!read_only_ && io_.HasReadOnlyAttribute(path)) return false;
  // An exclusive open and any other open refuse each other; others share everything.
  FileAccess access = read_only_ ? FileAccess::kRead : FileAccess::kReadWrite;
  int fd = io_.OpenShared(path, access, exclusive_ ? FileShare::kExclusive : FileShare::kDenyNone,
                          create);
  if (fd < 0) return false;
  io_.AdviseRandomAccess(fd);  // table files are read by record
  fd_ = fd;
  position_ = 0;
  open_path_ = path;
  // A created file counts as changed, so Close syncs it even if nothing is written.
  dirty_ = create;
  return true;
}

void TDiskFile::Open(bool create) {
  Close();
  if (TryOpen(create)) return;
  if (create) throw EPlainFileError("Cannot create file \"" + Path() + "\"");
  if (read_only_) throw EPlainFileError("Cannot open file \"" + Path() + "\"");
  // For an existing file that refuses read-write, read-only is tried once; if that fails too,
  // read_only_ is put back to false before raising.
  read_only_ = true;
  if (TryOpen(false)) return;
  read_only_ = false;
  throw EPlainFileError("Cannot open file \"" + Path() + "\"");
}

void TDiskFile::Close() {
  if (fd_ < 0) return;
  // A temporary file is not synced, since it is removed right after closing.
  if (!temporary_) Flush();
  io_.Close(fd_);
  fd_ = -1;
  if (temporary_) io_.Remove(open_path_);
}

void TDiskFile::Flush() {
  if (fd_ >= 0 && dirty_) {
    io_.Sync(fd_);
    dirty_ = false;
  }
}

void TDiskFile::SetSize(int32_t size) {
  // Moves the position to the new end first; a negative size leaves it unchanged.
  Seek(size, 0);
  if (fd_ < 0 || size < 0 || io_.Truncate(fd_, size) != 0) {
    // EBADF when no file is open, EINVAL for a negative size, otherwise the error left by the
    // failed truncate.
    int error = fd_ < 0 ? EBADF : size < 0 ? EINVAL : errno;
    throw EPlainFileError("TDiskFile.SetSize - " + SystemMessage(error));
  }
  dirty_ = true;
}

int32_t TDiskFile::Read(void* buffer, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  auto done = static_cast<int32_t>(io_.ReadFully(fd_, buffer, count, position_));
  position_ += done;
  return done;
}

int32_t TDiskFile::Seek(int32_t offset, int origin) {
  if (fd_ < 0) return 0;
  int64_t size = io_.Size(fd_);
  int64_t end = size >= 0 ? size : position_;
  // origin 0 counts from the start, 1 from the position, anything else from the end (the position
  // when the size can't be read); at 10, Seek(-20, 1) gives -10 and returns 10.
  int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : end;
  // A position before the start is refused and leaves the position where it was.
  if (base + offset >= 0) position_ = base + offset;
  return static_cast<int32_t>(position_);
}

int32_t TDiskFile::Write(const void* buffer, int32_t count) {
  if (fd_ < 0 || read_only_ || count < 0) return 0;
  dirty_ = true;
  if (count == 0) {
    if (io_.Truncate(fd_, position_) != 0) dirty_ = false;  // nothing changed
    return 0;
  }
  auto done = static_cast<int32_t>(io_.WriteFully(fd_, buffer, count, position_));
  position_ += done;
  return done;
}

}  // namespace hintarium::edb
