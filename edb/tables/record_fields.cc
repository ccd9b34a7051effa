/*
 * Converts between a record image's stored field bytes and Value, one field at a time, taking the
 * offset and null bit from the layout and the type and width from the field header. GetFieldValue
 * checks the null bit first and then decodes by DataType. SetFieldValue either sets the null bit
 * and leaves the bytes alone, or writes the encoding and clears the bit as its last step. Dates
 * pass through two private helpers that split a host day number into a stored day and
 * milliseconds, and join them back.
 */
#include "edb/tables/record_fields.h"

#include <cmath>
#include <cstring>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/tables/field_types.h"
#include "edb/tables/wide_text.h"

namespace hintarium::edb {

namespace {

// Host day number -> stored day (1 = 1 January of year 1) and milliseconds of the day.
void SplitDayNumber(double day_number, int64_t& day, int64_t& ms) {
  // trunc keeps the fraction's sign apart from the day: for -1.25, whole is -1, day is 693593 and
  // ms is llround(0.25 * 86400000) = 21600000; for 1.5, day is 693595 and ms is 43200000.
  double whole = std::trunc(day_number);
  day = static_cast<int64_t>(whole) + kDateDelta;
  ms = std::llround(std::fabs(day_number - whole) * kMsPerDay);
  // Rounding a fraction just below one can give kMsPerDay itself; clamping to 86399999 keeps the
  // time inside the same day.
  if (ms >= static_cast<int64_t>(kMsPerDay)) ms = static_cast<int64_t>(kMsPerDay) - 1;
}

double JoinDayNumber(int64_t day, double ms) {
  double host = static_cast<double>(day - kDateDelta);
  double fraction = ms / kMsPerDay;
  // Mirrors the split: a negative host day takes the fraction away, so day 693593 with 21600000 ms
  // joins back to -1.25.
  return host < 0 ? host - fraction : host + fraction;
}

}  // namespace

Value GetFieldValue(const TRecordLayout& layout, const TFieldHeader& header, int32_t field,
                    const uint8_t* image) {
  TRecordImage record(layout, const_cast<uint8_t*>(image));
  if (record.IsNull(field)) return Value();
  const uint8_t* p = record.FieldData(field);
  switch (header.DataType) {
    case eftString: {
      // strnlen bounded by Size also reads a field filled to its full width without a terminator.
      size_t length = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(header.Size));
      return Value::Text(std::string(reinterpret_cast<const char*>(p), length));
    }
    case eftWideString:
      return Value::Text(WideToText(StoredWide(p, header.Size)));
    case eftSmallint:
      // The int16_t cast restores the sign: bytes 0x2E 0xFB read as -1234 here, but as 64302 under
      // eftWord.
      return Value::Integer(static_cast<int16_t>(p[0] | p[1] << 8));
    case eftWord:
      return Value::Integer(static_cast<uint16_t>(p[0] | p[1] << 8));
    case eftInteger:
      return Value::Integer(LoadI32(p));
    case eftLargeint:
      return Value::Integer(LoadI64(p));
    case eftBoolean:
      return Value::Boolean((p[0] | p[1]) != 0);
    case eftFloat:
    case eftCurrency:
    case eftBCD:
      return Value::Float(LoadF64(p));
    case eftDate: {
      int32_t day = LoadI32(p);
      if (day <= 0) return Value();
      return Value::DateTime(static_cast<double>(day - kDateDelta));
    }
    case eftTime:
      return Value::DateTime(LoadI32(p) / kMsPerDay);
    case eftDateTime: {
      double stored = LoadF64(p);
      // The stored double is milliseconds from stored day 0: 693595 * 86400000 + 43200000 splits
      // into day 693595 and 43200000 ms, which join to host 1.5.
      double day = std::trunc(stored / kMsPerDay);
      if (day == 0 || !std::isfinite(stored)) return Value();
      return Value::DateTime(JoinDayNumber(static_cast<int64_t>(day), stored - day * kMsPerDay));
    }
    case eftBytes:
      return Value::Bytes(
          std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(header.Size)));
    default:
      return Value::Bytes(std::string());  // a blob field with a value
  }
}

void SetFieldValue(const TRecordLayout& layout, const TFieldHeader& header, int32_t field,
                   uint8_t* image, const Value& value) {
  TRecordImage record(layout, image);
  uint8_t* p = record.FieldData(field);
  if (value.IsNull()) {
    record.SetNull(field, true);
    return;
  }
  switch (header.DataType) {
    case eftString: {
      std::string text = value.AsText();
      // The empty test comes before the memset, so an empty text keeps the old bytes, as a Null
      // does.
      if (text.empty()) return record.SetNull(field, true);
      // One byte is kept for the terminator: with Size 41, a 48-character text stores 40
      // characters and byte 40 stays zero.
      size_t room = static_cast<size_t>(header.Size - 1);
      std::memset(p, 0, static_cast<size_t>(header.Size));
      std::memcpy(p, text.data(), std::min(text.size(), room));
      break;
    }
    case eftWideString: {
      std::u16string units = TextToWide(value.AsText());
      if (units.empty()) return record.SetNull(field, true);
      // Two bytes are held back for a zero terminator, and units are stored low byte first: Size
      // 22 holds at most 10 units.
      size_t room = static_cast<size_t>(header.Size - 2) / 2;
      std::memset(p, 0, static_cast<size_t>(header.Size));
      for (size_t i = 0; i < units.size() && i < room; ++i) {
        p[2 * i] = static_cast<uint8_t>(units[i]);
        p[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
      }
      break;
    }
    case eftSmallint:
    case eftWord: {
      uint16_t v = static_cast<uint16_t>(value.AsInteger());
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case eftInteger:
      StoreI32(p, static_cast<int32_t>(value.AsInteger()));
      break;
    case eftLargeint:
      StoreI64(p, value.AsInteger());
      break;
    case eftBoolean:
      p[0] = value.AsBoolean() ? 1 : 0;
      p[1] = 0;
      break;
    case eftFloat:
    case eftCurrency:
    case eftBCD:
      StoreF64(p, value.AsFloat());
      break;
    case eftDate: {
      int64_t day, ms;
      SplitDayNumber(value.AsDateTime(), day, ms);
      if (day == 0) return record.SetNull(field, true);
      StoreI32(p, static_cast<int32_t>(day));
      StoreI32(p + 4, 0);
      break;
    }
    case eftTime: {
      int64_t day, ms;
      SplitDayNumber(value.AsDateTime(), day, ms);
      StoreI32(p, static_cast<int32_t>(ms));
      StoreI32(p + 4, 0);
      break;
    }
    case eftDateTime: {
      int64_t day, ms;
      SplitDayNumber(value.AsDateTime(), day, ms);
      if (day == 0) return record.SetNull(field, true);
      StoreF64(p, static_cast<double>(day) * kMsPerDay + static_cast<double>(ms));
      break;
    }
    case eftBytes: {
      std::string bytes = value.AsText();
      std::memset(p, 0, static_cast<size_t>(header.Size));
      std::memcpy(p, bytes.data(), std::min(bytes.size(), static_cast<size_t>(header.Size)));
      break;
    }
    default:
      break;  // blob fields: only the null bit
  }
  // Every write that does not end as NULL ends here, blob fields included, so the bit is cleared
  // only after the bytes are in place.
  record.SetNull(field, false);
}

}  // namespace hintarium::edb
