/*
 * Derives a table's record geometry from its field headers, and reads and writes the tail parts of
 * one record image. The layout refuses bad field widths, data over 65535 bytes and, below version
 * 1.24, more than 64 fields. TRecordImage then finds RecordID, null bits and CRC text through the
 * layout's offsets.
 */
#include "edb/tables/record_layout.h"

#include <algorithm>
#include <cstring>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/tables/field_types.h"

namespace hintarium::edb {

TRecordLayout::TRecordLayout(const std::vector<TFieldHeader>& fields, double version) {
  // Summing in 64 bits lets a total above the 16-bit limit be seen and refused rather than wrap.
  int64_t offset = 0;
  offsets_.reserve(fields.size());
  for (const TFieldHeader& field : fields) {
    if (!ValidStoredFieldSize(field.DataType, field.Size)) {
      throw Exception("Error in TEasyDataManager.OpenTable - invalid size of field \"" +
                      field.Name + "\".");
    }
    offsets_.push_back(static_cast<int32_t>(offset));
    offset += field.Size;
  }
  // The data size is a 16-bit word; a wider record could not be addressed.
  if (offset > 0xFFFF) {
    throw Exception("Error in TEasyDataManager.OpenTable - record data size " +
                    std::to_string(offset) + " exceeds 65535 bytes.");
  }
  // Old tables have an 8-byte bitmap: room for 64 null bits only.
  if (version < 1.24 && fields.size() > 64) {
    throw Exception("Error in TEasyDataManager.OpenTable - too many fields for version " +
                    std::to_string(version) + ".");
  }
  data_size_ = static_cast<int32_t>(offset);
  null_size_ = NullBitmapSizeFor(static_cast<int32_t>(fields.size()), version);
  tail_size_ = TailSizeFor(null_size_);
}

int32_t TRecordLayout::NullBitmapSizeFor(int32_t field_count, double version) {
  if (version < 1.24) return 8;
  // One bit per field, rounded up: 9 fields take 2 bytes, 200 take 25, and none take 0.
  return (field_count + 7) / 8;
}

int32_t TRecordLayout::TailSizeFor(int32_t null_bitmap_size) {
  // 17 covers the 4-byte RecordID and the 13-byte CRC text area. The tail never drops below 32: 15
  // bitmap bytes still give 32, while 25 give 42.
  return std::max(null_bitmap_size + 17, 32);
}

void TRecordImage::Clear(int32_t record_id) {
  std::memset(image_, 0, static_cast<size_t>(layout_.RecordSize()));
  SetRecordID(record_id);
  for (int32_t i = 0; i < layout_.FieldCount(); ++i) SetNull(i, true);
}

int32_t TRecordImage::RecordID() const { return LoadI32(image_ + layout_.RecordIdOffset()); }

void TRecordImage::SetRecordID(int32_t record_id) {
  StoreI32(image_ + layout_.RecordIdOffset(), record_id);
}

bool TRecordImage::IsNull(int32_t field) const {
  const uint8_t* bits = image_ + layout_.NullBitmapOffset();
  return (bits[field / 8] >> (field % 8)) & 1;
}

void TRecordImage::SetNull(int32_t field, bool is_null) {
  uint8_t* byte = image_ + layout_.NullBitmapOffset() + field / 8;
  uint8_t mask = static_cast<uint8_t>(1u << (field % 8));
  *byte = is_null ? (*byte | mask) : (*byte & ~mask);
}

std::string TRecordImage::CrcText() const {
  return LoadShortString(image_ + layout_.CrcTextOffset(), kCrcTextCapacity);
}

void TRecordImage::SetCrcText(const std::string& text) {
  uint8_t* area = image_ + layout_.CrcTextOffset();
  // The whole area, length byte and 12 characters, is zeroed first, so a shorter text leaves
  // nothing of an earlier one.
  std::memset(area, 0, kCrcTextCapacity + 1);
  StoreShortString(area, kCrcTextCapacity, text);
}

}  // namespace hintarium::edb
