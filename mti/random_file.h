#pragma once

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace hintarium::mti {

// A file read and written at explicit offsets; the data, index and blob files use it. Holds no
// lock: the definition file's lock guards the whole table.
class RandomFile {
 public:
  RandomFile() = default;
  ~RandomFile();
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;

  // Opens an existing regular file; false (errno set) when it cannot be opened.
  bool Open(const std::string& path, bool writable, FileIo& io = SystemFileIo());
  // Creates (or empties) a file for writing.
  bool Create(const std::string& path, FileIo& io = SystemFileIo());
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Writable() const { return writable_; }

  // Bytes transferred; fewer than asked on a short transfer or an error.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t length) const;
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t length);
  // -1 on error.
  int64_t Size() const;
  bool Truncate(int64_t length);

 private:
  FileIo* io_ = &SystemFileIo();
  int fd_ = -1;
  bool writable_ = false;
};

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents);

}  // namespace hintarium::mti
