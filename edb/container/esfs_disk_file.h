#pragma once

#include <string>

#include "edb/container/esfs_file.h"
#include "platform/file_io.h"

namespace hintarium::edb {

// One operating-system file, held with a share mode while it is open: an Exclusive open shares
// with nobody; otherwise a second writer is refused while readers share with the one writer.
class TESFSDiskFile : public TESFSAbstractFile {
 public:
  using TESFSAbstractFile::TESFSAbstractFile;
  ~TESFSDiskFile() override;

  void SetExclusive(bool exclusive) override;
  void SetReadOnly(bool read_only) override;
  // Raises EContainerError with the system's text on failure.
  void SetSize(int64_t size) override;
  void Close() override;
  void Flush() override;
  // create replaces an existing file; false when the system or a lock refuses.
  bool Open(bool create) override;
  // Reads and writes are positioned at the file's own position (one system call each).
  int32_t Read(void* buffer, int32_t count) override;
  int64_t ReadScattered(const iovec* buffers, int count) override;
  int64_t Seek(int origin, int64_t offset) override;
  int64_t GetSize() override;
  // count 0 sets the end of the file at the current position.
  int32_t Write(const void* buffer, int32_t count) override;

  bool IsOpen() const { return fd_ >= 0; }
  // The file's system calls go through `io` from now on (an open file stays open).
  void SetFileIo(FileIo& io) { io_ = &io; }
  // True when the last Open failed because another open of the file holds a conflicting lock.
  bool LockRefused() const { return lock_refused_; }
  // The system's error of the last Open that the system refused; 0 otherwise.
  int OpenError() const { return open_error_; }

 private:
  void Reopen();

  FileIo* io_ = &SystemFileIo();
  int fd_ = -1;
  int64_t position_ = 0;  // where the next Read or Write starts
  bool lock_refused_ = false;
  int open_error_ = 0;
  bool written_ = false;  // since the last flush: a flush with nothing written syncs nothing
};

// Holds a container file (or one of its part files) open for reading the way the engine's
// readers do, with the writer's lock taken for reading: while it is held no writer, in this
// process or another, can open the file; readers can. Ends when destroyed.
class WriterRefusal {
 public:
  WriterRefusal() = default;
  ~WriterRefusal();
  WriterRefusal(const WriterRefusal&) = delete;
  WriterRefusal& operator=(const WriterRefusal&) = delete;

  // False (errno set) when the file can't be opened or a writer or an exclusive open has it.
  bool Hold(const std::string& path);

 private:
  int fd_ = -1;
};

}  // namespace hintarium::edb
