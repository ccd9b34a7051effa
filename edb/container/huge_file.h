#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edb/container/esfs_file.h"
#include "platform/file_io.h"

namespace hintarium::edb {

constexpr int32_t kPartHeaderSize = 280;
constexpr int64_t kMinPartSize = 380;

class TESFSDiskFile;

// The logical file of a container: a chain of part files (or memory parts), each starting
// with a 280-byte header that names the next part. Part 0 may sit behind foreign bytes
// (Prefix). Parts of "x.edb" are "x.edb", "x.edb1", "x.edb2", ... Byte layout and offset
// mapping: docs/formats.md, section 3.1.
class TESFSHugeFile {
 public:
  // part_size -1 chooses the volume's default; below 380 raises.
  TESFSHugeFile(const std::string& file_name, int64_t part_size, bool in_memory, bool exclusive,
                bool read_only);
  ~TESFSHugeFile();
  TESFSHugeFile(const TESFSHugeFile&) = delete;
  TESFSHugeFile& operator=(const TESFSHugeFile&) = delete;

  // The part files' system calls go through `io` from now on, those of open parts too.
  void SetFileIo(FileIo& io);
  // create replaces the whole chain; otherwise succeeds once the first part is open.
  bool Open(bool create);
  void Close();
  // Raises "TESFSHugeFile.Read - Stream read error." when the position is beyond the end.
  int32_t Read(void* buffer, int32_t count);
  // Consecutive bytes into the buffers in turn, in one transfer when they lie in one part.
  int64_t ReadScattered(const iovec* buffers, int count);
  void ReadBuffer(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  int64_t Seek(int origin, int64_t offset);
  int64_t GetPosition() const { return position_; }
  void SetPosition(int64_t position) { Seek(0, position); }
  void SetSize(int64_t size);
  int64_t GetSize() const { return size_; }
  void Flush();
  // Drops the last part (and its file), clearing the next name of the new last part.
  void DeleteLastPartFile();

  const std::string& FileName() const { return file_name_; }
  bool Opened() const { return opened_; }
  bool InMemory() const { return in_memory_; }
  bool ReadOnly() const { return read_only_; }
  int64_t PartSize() const { return part_size_; }
  int64_t Prefix() const { return prefix_; }
  size_t PartCount() const { return parts_.size(); }
  // True when the last failed Open was refused by another open's lock.
  bool LockRefused() const { return lock_refused_; }
  // The system's error when the last failed Open could not open the first part; 0 otherwise.
  int OpenError() const { return open_error_; }

 private:
  struct Location {
    size_t part;
    int64_t offset;    // within the part's data area
    int64_t capacity;  // logical bytes the part holds
  };
  Location Locate(int64_t logical) const;
  int64_t HeaderPosition(size_t part) const { return part == 0 ? prefix_ : 0; }
  int64_t PhysicalOffset(const Location& at) const {
    return at.offset + kPartHeaderSize + HeaderPosition(at.part);
  }
  std::unique_ptr<TESFSAbstractFile> NewPart(const std::string& name) const;
  std::unique_ptr<TESFSDiskFile> NewDiskPart(const std::string& name) const;
  std::unique_ptr<TESFSAbstractFile> OpenExistingPart(const std::string& path);
  bool OpenChain();
  bool CreateChain();
  void DeleteAllParts();
  bool AddPart();
  void WriteHeader(size_t part, const std::string& next_name);
  int64_t FindPrefix(TESFSAbstractFile& file);

  std::string file_name_;
  bool in_memory_;
  bool exclusive_;
  bool read_only_;
  FileIo* io_ = &SystemFileIo();
  int64_t part_size_;
  int64_t part_data_size_;
  int64_t prefix_ = 0;
  int64_t position_ = 0;
  int64_t size_ = 0;
  bool opened_ = false;
  bool lock_refused_ = false;
  int open_error_ = 0;
  std::vector<std::unique_ptr<TESFSAbstractFile>> parts_;
};

}  // namespace hintarium::edb
