#pragma once

#include <cstdint>
#include <string>

namespace hintarium::mti {

class TMiniTable;
class TMiniField;
struct TBlob;

enum class BlobStreamMode { kRead, kWrite, kReadWrite };
enum class SeekOrigin { kBeginning, kCurrent, kEnd };

// A stream over the in-memory value of one blob field of the dataset's current record. The
// blob file itself is written when the record is posted.
class TBlobStream {
 public:
  // Raises "Blob data cannot be accessed" (no blob file), "Unable to access blob fields in
  // filter mode", "Field '<name>' cannot be modified" or "Dataset not in edit or insert mode".
  // Mode kWrite empties the value at once.
  TBlobStream(TMiniTable& table, TMiniField& field, BlobStreamMode mode);
  // A stream that was written announces the field change.
  ~TBlobStream();
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  // Bytes read, from the stream's position.
  int64_t Read(void* buffer, int64_t count);
  // Writes at the stream's position, growing the value as needed.
  int64_t Write(const void* buffer, int64_t count);
  // The new position; positions are clamped to 0 .. Size().
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Size() const;
  int64_t Position() const { return position_; }
  // Cuts the value at the current position.
  void Truncate();
  // The whole value.
  const std::string& Contents() const;

 private:
  TMiniTable& table_;
  TBlob* slot_;
  BlobStreamMode mode_;
  int64_t position_ = 0;
  bool written_ = false;
};

}  // namespace hintarium::mti
