/*
 * Implements the parts of a plain-file-system file that rest only on the abstract Seek, Read and
 * Write: position and size queries, reopening after a flag change, all-or-nothing transfers and
 * bulk copying. Derived classes supply the real I/O; the owning file system is told when the
 * object is destroyed.
 */
#include "edb/container/abstract_file.h"

#include <algorithm>
#include <vector>

#include "edb/container/plain_file_system.h"

namespace hintarium::edb {

TAbstractFile::TAbstractFile(TAbstractPlainFileSystem* owner, const std::string& file_name,
                             bool exclusive, bool read_only, bool temporary)
    : owner_(owner),
      file_name_(file_name),
      exclusive_(exclusive),
      read_only_(read_only),
      temporary_(temporary) {}

TAbstractFile::~TAbstractFile() {
  // Takes the object off its owner's list; a file without an owner skips this.
  if (owner_ != nullptr) owner_->Forget(this);
}

// The base class only stores the flag.
void TAbstractFile::SetExclusive(bool exclusive) { exclusive_ = exclusive; }

void TAbstractFile::SetPosition(int32_t position) { Seek(position, 0); }

// A seek of 0 from the current position (origin 1) returns the position without moving.
int32_t TAbstractFile::GetPosition() { return Seek(0, 1); }

void TAbstractFile::SetReadOnly(bool read_only) { read_only_ = read_only; }

// Seeking to the end gives the size; the saved position is then restored, so the call leaves the
// file position unchanged.
int32_t TAbstractFile::GetSize() {
  int32_t position = Seek(0, 1);
  int32_t size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

void TAbstractFile::SetTemporary(bool temporary) { temporary_ = temporary; }

void TAbstractFile::Reopen() {
  // The position is read before Close, because a closed file cannot report it.
  int32_t position = GetPosition();
  Close();
  Open(false);
  SetPosition(position);
}

void TAbstractFile::SetReopening(bool& flag, bool value) {
  // Whether the flag changed is worked out before it is overwritten; an unchanged flag or a closed
  // file means no reopen.
  bool changed = value != flag;
  flag = value;
  if (changed && IsOpen()) Reopen();
}

void TAbstractFile::ReadBuffer(void* buffer, int32_t count) {
  // A short read is an error, never a partial result.
  if (count != 0 && Read(buffer, count) != count) {
    throw EPlainFileError("TAbstractFile.ReadBuffer - Stream read error");
  }
}

void TAbstractFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    throw EPlainFileError("TAbstractFile.WriteBuffer - Stream write error");
  }
}

void TAbstractFile::CopyFrom(TAbstractFile& source, int32_t count) {
  constexpr int32_t kCopyBufferSize = 61440;
  // Count 0 means the whole source from offset 0; otherwise the copy starts from the source's
  // current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
  // Copies in chunks of at most 61440 bytes: for example, 100000 bytes go as 61440 and then 38560.
  while (count > 0) {
    int32_t n = std::min(count, kCopyBufferSize);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
}

}  // namespace hintarium::edb
