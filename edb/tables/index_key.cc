/*
 * Builds the packed key layout for one index from its header and the table's fields, fills packed
 * keys from record images, and compares them. An AutoInc part is 4 raw bytes. Every other part is
 * one flag byte, taken from the record's null bitmap, followed by the field's raw bytes. Compare
 * walks the parts in order, puts flagged parts before unflagged ones, and negates descending
 * parts. The first part alone also serves a collation prefix comparison.
 */
#include "edb/tables/index_key.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/collation.h"
#include "edb/tables/field_types.h"
#include "edb/tables/wide_text.h"

namespace hintarium::edb {

namespace {

template <typename T>
int Sign(T a, T b) {
  // Only < is used. With floating values, a NaN therefore compares equal to anything.
  return a < b ? -1 : (b < a ? 1 : 0);
}

std::string_view Text(const uint8_t* p, int32_t size) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string_view(s, strnlen(s, static_cast<size_t>(size)));
}

// The comparisons end each text at its first zero byte themselves.
int CompareStrings(const uint8_t* a, const uint8_t* b, int32_t size, bool ci, bool partial) {
  // In a partial comparison, b's text length limits the comparison, so "Abc" against "Ab" compares
  // 2 characters and gives 0.
  const std::string_view ta(reinterpret_cast<const char*>(a), static_cast<size_t>(size));
  if (partial) {
    const std::string_view tb = Text(b, size);
    return ci ? CompareTextL(ta, tb, tb.size()) : CompareStrL(ta, tb, tb.size());
  }
  const std::string_view tb(reinterpret_cast<const char*>(b), static_cast<size_t>(size));
  return ci ? CompareText(ta, tb) : CompareStr(ta, tb);
}

int CompareWideStrings(const uint8_t* a, const uint8_t* b, int32_t size, bool ci, bool partial) {
  std::u16string ta = StoredWide(a, size);
  std::u16string tb = StoredWide(b, size);
  // a is cut to b's length, so a longer text with b's prefix compares equal.
  if (partial && ta.size() > tb.size()) ta.resize(tb.size());
  return CompareWide(ta, tb, ci);
}

int CompareDateTimes(double a, double b) {
  constexpr double kMsPerDay = 86400000.0;
  // Values are rounded to whole milliseconds and turned into days. One millisecond is about
  // 1.16e-8 day, just above the tolerance, so only values that round to the same millisecond
  // compare equal.
  const double da = std::round(a) / kMsPerDay;
  const double db = std::round(b) / kMsPerDay;
  if (std::fabs(da - db) < 1e-8) return 0;
  return da < db ? -1 : 1;
}

}  // namespace

TIndexKey::TIndexKey(const TIndexHeader& header, const std::vector<TFieldHeader>& fields,
                     const TRecordLayout& layout)
    : layout_(layout) {
  for (int32_t k = 0; k < header.FieldCount(); ++k) {
    const int32_t field = header.FieldNumbers[static_cast<size_t>(k)];
    Part part{};
    part.field = field;
    part.descending = header.Descending(k);
    part.case_insensitive = header.CaseInsensitive(k);
    part.packed_offset = packed_size_;
    // The AutoInc field can be named as -1 or as the number one past the last field. Its part
    // takes 4 bytes with no flag byte.
    if (field == -1 || field == static_cast<int32_t>(fields.size())) {
      part.field = -1;
      part.type = eftAutoInc;
      part.size = 4;
      part.record_offset = layout.RecordIdOffset();
      packed_size_ += 4;
    } else {
      // A field out of range for either the field list or the layout, or of an unindexable type,
      // raises.
      if (field < 0 || field >= static_cast<int32_t>(fields.size()) ||
          field >= layout.FieldCount() ||
          !IsIndexableFieldType(fields[static_cast<size_t>(field)].DataType)) {
        throw Exception("Error in TEasyDataManager.InternalAddIndex - unsupported field type!");
      }
      part.type = fields[static_cast<size_t>(field)].DataType;
      part.size = fields[static_cast<size_t>(field)].Size;
      part.record_offset = layout.FieldOffset(field);
      // For example, a String part of Size 40 followed by the AutoInc part gets offsets 0 and 41
      // and a packed size of 45.
      packed_size_ += 1 + static_cast<size_t>(part.size);
    }
    parts_.push_back(part);
  }
}

void TIndexKey::Extract(const uint8_t* record, uint8_t* packed) const {
  const uint8_t* nulls = record + layout_.NullBitmapOffset();
  for (const Part& part : parts_) {
    uint8_t* out = packed + part.packed_offset;
    if (part.field < 0) {
      std::memcpy(out, record + part.record_offset, 4);
      continue;
    }
    // The flag is the field's bit from the record's null bitmap, bit field%8 of byte field/8.
    out[0] = (nulls[part.field / 8] >> (part.field % 8)) & 1;
    // The field bytes are copied even when the flag is set, and Compare then ignores them.
    std::memcpy(out + 1, record + part.record_offset, static_cast<size_t>(part.size));
  }
}

std::vector<uint8_t> TIndexKey::Extract(const uint8_t* record) const {
  std::vector<uint8_t> packed(packed_size_);
  Extract(record, packed.data());
  return packed;
}

int TIndexKey::CompareValues(const Part& part, const uint8_t* a, const uint8_t* b, bool partial) {
  switch (part.type) {
    case eftString:
      return CompareStrings(a, b, part.size, part.case_insensitive, partial);
    case eftWideString:
      return CompareWideStrings(a, b, part.size, part.case_insensitive, partial);
    case eftSmallint:
      // Two little-endian bytes form the value.
      return Sign(static_cast<int16_t>(a[0] | a[1] << 8), static_cast<int16_t>(b[0] | b[1] << 8));
    case eftWord:
      return Sign(static_cast<uint16_t>(a[0] | a[1] << 8), static_cast<uint16_t>(b[0] | b[1] << 8));
    case eftInteger:
    case eftTime:
      return Sign(LoadI32(a), LoadI32(b));
    case eftLargeint:
      return Sign(LoadI64(a), LoadI64(b));
    case eftBoolean:
      // A zero byte sorts before a nonzero one.
      return a[0] == b[0] ? 0 : (a[0] != 0 ? 1 : -1);
    case eftFloat:
    case eftCurrency:
      return Sign(LoadF64(a), LoadF64(b));
    case eftDate:
      // Day numbers at or below 1 are raised to 1 before comparing, so they all compare equal.
      return Sign(std::max(LoadI32(a), 1), std::max(LoadI32(b), 1));
    case eftDateTime:
      return CompareDateTimes(LoadF64(a), LoadF64(b));
    default:  // BCD values all compare equal
      return 0;
  }
}

int TIndexKey::Compare(const uint8_t* a, const uint8_t* b, int32_t part_count, bool partial) const {
  // A negative part_count compares every part. Otherwise only the leading parts are compared, at
  // most all of them.
  const size_t count =
      part_count < 0 ? parts_.size() : std::min(parts_.size(), static_cast<size_t>(part_count));
  for (size_t k = 0; k < count; ++k) {
    const Part& part = parts_[k];
    const uint8_t* pa = a + part.packed_offset;
    const uint8_t* pb = b + part.packed_offset;
    int result;
    if (part.field < 0) {
      // The AutoInc part compares as unsigned.
      result = Sign(LoadU32(pa), LoadU32(pb));
    } else if (pa[0] != 0 || pb[0] != 0) {
      // Two flagged parts are equal, and a flagged part sorts before an unflagged one.
      result = (pa[0] != 0 && pb[0] != 0) ? 0 : (pa[0] != 0 ? -1 : 1);
    } else {
      result = CompareValues(part, pa + 1, pb + 1, partial);
    }
    // The first part that differs decides, with its sign flipped for a descending key field.
    if (result != 0) return part.descending ? -result : result;
  }
  return 0;
}

int TIndexKey::CompareToPrefixStretch(const uint8_t* a, const uint8_t* b) const {
  const Part& part = parts_.front();
  const uint8_t* pa = a + part.packed_offset;
  // A flagged first part of a sorts before b; only the first part is used.
  if (pa[0] != 0) return -1;
  const uint8_t* pb = b + part.packed_offset;
  const size_t size =
      static_cast<size_t>(part.size);  // the collation ends each text at its zero byte
  return Collation::Default().CompareToPrefixStretch(
      std::string_view(reinterpret_cast<const char*>(pa + 1), size),
      std::string_view(reinterpret_cast<const char*>(pb + 1), size));
}

}  // namespace hintarium::edb
