#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edb/tables/table_header.h"

namespace hintarium::edb {

// The sizes and offsets a table's records derive from its field headers:
//
//   [ field data, D bytes ][ RecordID 4 ][ null bitmap N ][ CRC text 13 ][ zero ]
//                          |<------------------ tail T = max(N + 17, 32) ------->|
//
// Field encodings and record encryption: docs/formats.md, section 4.3.
class TRecordLayout {
 public:
  TRecordLayout() = default;
  // Raises when the field data would not fit the 16-bit data size or a width is invalid.
  TRecordLayout(const std::vector<TFieldHeader>& fields, double version);

  int32_t FieldCount() const { return static_cast<int32_t>(offsets_.size()); }
  int32_t FieldOffset(int32_t field) const { return offsets_[static_cast<size_t>(field)]; }
  int32_t DataSize() const { return data_size_; }                 // D
  int32_t NullBitmapSize() const { return null_size_; }           // N
  int32_t TailSize() const { return tail_size_; }                 // T
  int32_t RecordSize() const { return data_size_ + tail_size_; }  // R
  // Where RecordID, the null bitmap and the CRC text sit.
  int32_t RecordIdOffset() const { return data_size_; }
  int32_t NullBitmapOffset() const { return data_size_ + 4; }
  int32_t CrcTextOffset() const { return data_size_ + 4 + null_size_; }

  // (count + 7) div 8; 8 for tables below 1.24.
  static int32_t NullBitmapSizeFor(int32_t field_count, double version);
  // max(N + 17, 32).
  static int32_t TailSizeFor(int32_t null_bitmap_size);

 private:
  std::vector<int32_t> offsets_;
  int32_t data_size_ = 0;
  int32_t null_size_ = 1;
  int32_t tail_size_ = 32;
};

// Longest CRC text a record or blob header holds.
constexpr size_t kCrcTextCapacity = 12;

// Reading and writing the parts of one record image of a layout.
class TRecordImage {
 public:
  TRecordImage(const TRecordLayout& layout, uint8_t* image) : layout_(layout), image_(image) {}

  // All zero, every field NULL, the given RecordID.
  void Clear(int32_t record_id);
  int32_t RecordID() const;
  void SetRecordID(int32_t record_id);
  bool IsNull(int32_t field) const;
  void SetNull(int32_t field, bool is_null);
  std::string CrcText() const;
  void SetCrcText(const std::string& text);
  uint8_t* FieldData(int32_t field) { return image_ + layout_.FieldOffset(field); }
  const uint8_t* FieldData(int32_t field) const { return image_ + layout_.FieldOffset(field); }

 private:
  const TRecordLayout& layout_;
  uint8_t* image_;
};

}  // namespace hintarium::edb
