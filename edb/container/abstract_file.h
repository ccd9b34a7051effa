#pragma once

#include <cstdint>
#include <string>

#include "data/exception.h"

namespace hintarium::edb {

class TAbstractPlainFileSystem;

// Errors of the plain file systems and their file objects ("Cannot open file ...", "is
// already open.", short transfers).
class EPlainFileError : public Exception {
 public:
  explicit EPlainFileError(const std::string& message) : Exception(message) {}
};

// A file opened through a plain file system; the table layer reads and writes every table
// file through one. Positions and sizes are 32-bit. The plain file system owns the object:
// give it back with its CloseFile. Destroying it closes it and takes it off its owner's list.
class TAbstractFile {
 public:
  TAbstractFile(TAbstractPlainFileSystem* owner, const std::string& file_name, bool exclusive,
                bool read_only, bool temporary);
  virtual ~TAbstractFile();
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  // Stores the flag; disk and container files that are open reopen, keeping the position.
  virtual void SetExclusive(bool exclusive);
  virtual void SetPosition(int32_t position);
  virtual int32_t GetPosition();
  // As SetExclusive.
  virtual void SetReadOnly(bool read_only);
  virtual void SetSize(int32_t size) = 0;
  virtual int32_t GetSize();
  virtual void SetTemporary(bool temporary);
  virtual void Close() = 0;
  virtual void Flush() = 0;
  // Raises EPlainFileError when the file can't be created or opened.
  virtual void Open(bool create) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // origin 0 beginning, 1 current, 2 end; the new position.
  virtual int32_t Seek(int32_t offset, int origin) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual bool IsOpen() const = 0;
  // Writes between the two calls may reach the storage together at the end, in their order
  // (files inside a container); a file whose writes go through at once ignores them. The end
  // raises "TAbstractFile.WriteBuffer - Stream write error" when a write did not get through.
  virtual void BeginWriteBatch() {}
  virtual void EndWriteBatch() {}

  // Raise "TAbstractFile.ReadBuffer - Stream read error" / "...WriteBuffer - Stream write
  // error" on a short transfer; count 0 does nothing.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // Copies count bytes from the source's position (0: the whole source from offset 0).
  void CopyFrom(TAbstractFile& source, int32_t count);

  TAbstractPlainFileSystem* PlainFileSystem() const { return owner_; }
  // The name relative to the plain file system.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& file_name) { file_name_ = file_name; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return read_only_; }
  bool Temporary() const { return temporary_; }

 protected:
  // Close, open again and restore the position (after a change of Exclusive or ReadOnly).
  void Reopen();
  // Sets `flag` (exclusive_ or read_only_) to `value`; an open file whose flag changes is
  // reopened under the new one.
  void SetReopening(bool& flag, bool value);

  TAbstractPlainFileSystem* owner_;
  std::string file_name_;
  bool exclusive_;
  bool read_only_;
  bool temporary_;
};

}  // namespace hintarium::edb
