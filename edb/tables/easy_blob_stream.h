#pragma once

#include <cstdint>
#include <string>

namespace hintarium::edb {

class TEasyDataset;
class TEasyField;

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A blob field's value at the dataset's current record, read and written as a stream. A
// stream opened for writing hands its data to the dataset when it is destroyed; the dataset
// holds it until Post writes it (Cancel drops it). bmWrite starts empty.
class TEasyBlobStream {
 public:
  TEasyBlobStream(TEasyDataset& dataset, TEasyField& field, TBlobStreamMode mode);
  ~TEasyBlobStream();
  TEasyBlobStream(const TEasyBlobStream&) = delete;
  TEasyBlobStream& operator=(const TEasyBlobStream&) = delete;

  // Bytes read from the position (fewer at the end).
  int32_t Read(void* buffer, int32_t count);
  // Raises for a stream opened for reading.
  int32_t Write(const void* buffer, int32_t count);
  int64_t Seek(int64_t offset, int origin);  // origin 0 begin, 1 current, 2 end
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  void Truncate();
  const std::string& Data() const { return data_; }

 private:
  TEasyDataset& dataset_;
  TEasyField& field_;
  TBlobStreamMode mode_;
  std::string data_;
  size_t position_ = 0;
  bool modified_ = false;
};

}  // namespace hintarium::edb
