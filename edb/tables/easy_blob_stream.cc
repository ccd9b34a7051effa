/*
 * Implements the blob stream over a private copy of the field's value. The constructor loads the
 * current value unless the mode is bmWrite. Read, Write, Seek and Truncate then work on that copy
 * through one position. The destructor hands the copy to the dataset through HoldBlob only when it
 * was marked modified.
 */
#include "edb/tables/easy_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "data/exception.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/easy_field.h"

namespace hintarium::edb {

TEasyBlobStream::TEasyBlobStream(TEasyDataset& dataset, TEasyField& field, TBlobStreamMode mode)
    : dataset_(dataset), field_(field), mode_(mode) {
  // Both writing modes put the dataset into editing before anything is loaded, so a dataset that
  // cannot edit raises here rather than on destruction.
  if (mode != TBlobStreamMode::bmRead) dataset_.RequireEditing();
  if (mode != TBlobStreamMode::bmWrite) data_ = dataset_.ReadBlob(field_);
  // bmWrite is marked modified at once, so even an untouched write stream stores an empty value
  // when destroyed.
  if (mode == TBlobStreamMode::bmWrite) modified_ = true;
}

TEasyBlobStream::~TEasyBlobStream() {
  if (modified_) dataset_.HoldBlob(field_, data_);
}

int32_t TEasyBlobStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= data_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(count), data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t TEasyBlobStream::Write(const void* buffer, int32_t count) {
  if (mode_ == TBlobStreamMode::bmRead) throw Exception("Cannot write to a read-only blob stream");
  if (count <= 0) return 0;
  size_t n = static_cast<size_t>(count);
  // Seek keeps the position within the size, so growing here never leaves a gap: writing 10 bytes
  // at position 95 of 100 grows the copy to 105.
  if (position_ + n > data_.size()) data_.resize(position_ + n);
  std::memcpy(data_.data() + position_, buffer, n);
  position_ += n;
  modified_ = true;
  return count;
}

int64_t TEasyBlobStream::Seek(int64_t offset, int origin) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : Size();
  // The target is clamped to [0, Size]: on a 100-byte stream Seek(-5, 0) gives 0 and Seek(10, 2)
  // gives 100.
  position_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, Size()));
  return static_cast<int64_t>(position_);
}

void TEasyBlobStream::Truncate() {
  if (mode_ == TBlobStreamMode::bmRead) throw Exception("Cannot write to a read-only blob stream");
  data_.resize(position_);
  modified_ = true;
}

}  // namespace hintarium::edb
