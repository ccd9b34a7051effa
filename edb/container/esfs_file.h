#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <string>

namespace hintarium::edb {

// Reads into the buffers in turn, one Read each, stopping at a short one; the bytes read.
template <typename File>
int64_t ReadInTurn(File& file, const iovec* buffers, int count) {
  int64_t done = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t n = file.Read(buffers[i].iov_base, static_cast<int32_t>(buffers[i].iov_len));
    done += n;
    if (n != static_cast<int32_t>(buffers[i].iov_len)) break;
  }
  return done;
}

// One physical file (a disk file or a growable memory buffer) with 64-bit offsets.
class TESFSAbstractFile {
 public:
  TESFSAbstractFile(const std::string& file_name, bool exclusive, bool read_only)
      : file_name_(file_name), exclusive_(exclusive), read_only_(read_only) {}
  virtual ~TESFSAbstractFile() = default;
  TESFSAbstractFile(const TESFSAbstractFile&) = delete;
  TESFSAbstractFile& operator=(const TESFSAbstractFile&) = delete;

  // Stores the flag; an open disk file that changes it is reopened, its position kept.
  virtual void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  virtual void SetPosition(int64_t position) { Seek(0, position); }
  virtual int64_t GetPosition() { return Seek(1, 0); }
  virtual void SetReadOnly(bool read_only) { read_only_ = read_only; }
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t GetSize();
  virtual void Close() = 0;
  virtual void Flush() = 0;
  // False when the system refuses the open (never raises for that).
  virtual bool Open(bool create) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Reads consecutive bytes from the position into the buffers in turn; the bytes read.
  virtual int64_t ReadScattered(const iovec* buffers, int count);
  // origin 0 beginning, 1 current, 2 end; the new position.
  virtual int64_t Seek(int origin, int64_t offset) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;

  // Raise "Stream read/write error" on a short transfer.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from the source's position (0: the whole source from offset 0).
  void CopyFrom(TESFSAbstractFile& source, int64_t count);

  const std::string& FileName() const { return file_name_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return read_only_; }

 protected:
  std::string file_name_;
  bool exclusive_;
  bool read_only_;
};

}  // namespace hintarium::edb
