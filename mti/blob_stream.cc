/*
 * Gives a positioned byte stream over the in-memory TBlob slot the table holds for one blob field.
 * Reads, writes and truncation touch only the slot's data; the blob file is written elsewhere when
 * the record is posted. The constructor checks that access is allowed. Write and Truncate mark the
 * slot modified, and the destructor then tells the table its field changed.
 */
#include "mti/blob_stream.h"

#include <algorithm>
#include <cstring>

#include "mti/blob_slot.h"
#include "mti/database_error.h"
#include "mti/mini_table.h"

namespace hintarium::mti {

TBlobStream::TBlobStream(TMiniTable& table, TMiniField& field, BlobStreamMode mode)
    : table_(table), slot_(nullptr), mode_(mode) {
  if (table.filter_image_) throw EDatabaseError("Unable to access blob fields in filter mode");
  slot_ = table.BlobSlot(field);
  if (!slot_) throw EDatabaseError("Blob data cannot be accessed");
  // A slot already in the modified state passed these checks when it was first written, so later
  // streams on it skip the field and dataset-state checks.
  if (mode != BlobStreamMode::kRead && slot_->state != TBlob::kModified) {
    if (field.ReadOnly()) throw EDatabaseError("Field '" + field.Name() + "' cannot be modified");
    DatasetState state = table.State();
    if (state != DatasetState::Edit && state != DatasetState::Insert)
      throw EDatabaseError("Dataset not in edit or insert mode");
  }
  // Write mode marks the stream as written, so the field change is announced even when nothing is
  // written afterwards.
  if (mode == BlobStreamMode::kWrite) {
    slot_->data.clear();
    slot_->state = TBlob::kModified;
    written_ = true;
  }
}

TBlobStream::~TBlobStream() {
  if (!written_) return;
  table_.FieldChanged();
}

int64_t TBlobStream::Read(void* buffer, int64_t count) {
  // A negative count or a position at the end reads nothing; with Size 10, position 8 and count 5
  // it reads 2 bytes.
  int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(count, 0));
  std::memcpy(buffer, slot_->data.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TBlobStream::Write(const void* buffer, int64_t count) {
  if (mode_ == BlobStreamMode::kRead) throw EDatabaseError("Dataset not in edit or insert mode");
  if (count <= 0) return 0;
  // Seek clamps the position to Size(), so writing only overwrites bytes or extends the value at
  // its end.
  size_t end = size_t(position_ + count);
  if (slot_->data.size() < end) slot_->data.resize(end);
  std::memcpy(slot_->data.data() + position_, buffer, size_t(count));
  position_ += count;
  slot_->state = TBlob::kModified;
  written_ = true;
  return count;
}

int64_t TBlobStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::kBeginning ? 0
                 : origin == SeekOrigin::kCurrent ? position_
                                                  : Size();
  position_ = std::clamp<int64_t>(base + offset, 0, Size());
  return position_;
}

int64_t TBlobStream::Size() const { return int64_t(slot_->data.size()); }

void TBlobStream::Truncate() {
  if (mode_ == BlobStreamMode::kRead) throw EDatabaseError("Dataset not in edit or insert mode");
  // The position never exceeds Size(), so this only shortens the value, and cutting at position 0
  // empties it.
  slot_->data.resize(size_t(position_));
  slot_->state = TBlob::kModified;
  written_ = true;
}

const std::string& TBlobStream::Contents() const { return slot_->data; }

}  // namespace hintarium::mti
