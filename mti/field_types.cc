/*
 * Holds the type table and the text-to-record conversions for the engine's single-letter field
 * codes. FieldTypeOf, StoredWidth, IsBlobType and KindOfType map a code to its name, width,
 * storage and dataset kind. TextToFieldValue writes a converted value at the field's offset in a
 * record image and sets the status byte indexed by the field number. It uses ParseInteger,
 * ParseFloat and ParseDateTime, which trim blanks and throw unless the whole text is read.
 */
#include "mti/field_types.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "data/day_number.h"
#include "data/little_endian.h"
#include "data/text_codec.h"
#include "mti/mti_errors.h"
#include "mti/real48.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

namespace {

// Entry 0 is the fallback for unknown codes; a linear scan finds the others.
constexpr FieldTypeInfo kTypes[] = {
    {'X', "Unknown", 255}, {'B', "Boolean", 2},      {'C', "Currency", 8}, {'D', "DateTime", 8},
    {'F', "Float", 8},     {'I', "Integer", 4},      {'R', "Real", 6},     {'S', "String", 255},
    {'A', "AutoInc", 4},   {'L', "Untyped blob", 4}, {'G', "Graphic", 4},  {'M', "Memo", 4},
    {'E', "Rich Memo", 4},
};

// Trims only spaces and tabs. An all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// "DD.MM.YYYY" with an optional "HH:MM[:SS]".
std::optional<double> ParseDottedDate(const std::string& text) {
  int d, m, y, hh = 0, mm = 0, ss = 0, used = 0;
  // %n records how many characters the date used, so the rest can be checked for a time.
  if (std::sscanf(text.c_str(), "%d.%d.%d%n", &d, &m, &y, &used) != 3) return std::nullopt;
  std::optional<double> date = EncodeDate(y, m, d);
  if (!date) return std::nullopt;
  std::string rest = Trimmed(text.substr(size_t(used)));
  if (rest.empty()) return date;
  // If only two fields match, scanning stopped before %n, so "used" is stale. The two-field scan
  // below sets it again.
  int fields = std::sscanf(rest.c_str(), "%d:%d:%d%n", &hh, &mm, &ss, &used);
  if (fields < 2) return std::nullopt;
  if (fields == 2 && std::sscanf(rest.c_str(), "%d:%d%n", &hh, &mm, &used) != 2)
    return std::nullopt;
  // Any trailing characters after the time reject the text.
  if (size_t(used) != rest.size()) return std::nullopt;
  std::optional<double> time = EncodeTime(hh, mm, ss, 0);
  if (!time) return std::nullopt;
  // For negative day numbers the time is subtracted, so it moves the value away from zero: day -2
  // at noon is -2.5, while day 38961 at noon is 38961.5.
  return *date < 0 ? *date - *time : *date + *time;
}

}  // namespace

const FieldTypeInfo& FieldTypeOf(char code) {
  for (const FieldTypeInfo& info : kTypes)
    if (info.code == code) return info;
  return kTypes[0];
}

int StoredWidth(char code, int declared_size) {
  // Strings use their declared size, clamped to 0..255; for example, 300 gives 255.
  if (code == 'S') return std::clamp(declared_size, 0, 255);
  return FieldTypeOf(code).width;
}

bool IsBlobType(char code) { return code == 'E' || code == 'G' || code == 'L' || code == 'M'; }

FieldKind KindOfType(char code) {
  switch (code) {
    case 'B':
      return FieldKind::Boolean;
    case 'C':
      return FieldKind::Currency;
    case 'D':
      return FieldKind::DateTime;
    case 'F':
    case 'R':
      return FieldKind::Float;
    case 'I':
      return FieldKind::Integer;
    case 'S':
      return FieldKind::String;
    case 'A':
      return FieldKind::AutoInc;
    case 'M':
    case 'E':
      return FieldKind::Memo;
    case 'L':
    case 'G':
      return FieldKind::Blob;
    default:
      return FieldKind::Bytes;
  }
}

int32_t ParseInteger(const std::string& text) {
  std::string t = Trimmed(text);
  errno = 0;
  char* end = nullptr;
  long long v = t.empty() ? 0 : std::strtoll(t.c_str(), &end, 10);
  // Rejects trailing characters ("12x"), overflow of long long (through errno), and values outside
  // 32 bits ("99999999999").
  if (t.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
    throw Exception("'" + text + "' is not a valid integer value");
  return int32_t(v);
}

double ParseFloat(const std::string& text) {
  std::string t = Trimmed(text);
  // A comma is accepted as the decimal separator: "2,5" reads as 2.5.
  std::replace(t.begin(), t.end(), ',', '.');
  errno = 0;
  char* end = nullptr;
  double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
  // strtod would accept hexadecimal forms, so any 'x' rejects the text; infinities and NaN are
  // rejected as well.
  bool hex = t.find_first_of("xX") != std::string::npos;
  if (t.empty() || *end != '\0' || hex || !std::isfinite(v))
    throw Exception("'" + text + "' is not a valid floating point value");
  return v;
}

double ParseDateTime(const std::string& text) {
  std::string t = Trimmed(text);
  // The format TextToDayNumber reads is tried first, and the dotted form only after it fails.
  if (std::optional<double> v = TextToDayNumber(t)) return *v;
  if (std::optional<double> v = ParseDottedDate(t)) return *v;
  throw Exception("'" + text + "' is not a valid date and time");
}

void SetFieldNull(const FieldDef& field, int field_number, uint8_t* record) {
  // The status byte sits at the field's number; the value bytes sit at its offset.
  record[field_number] = 0;
  std::memset(record + field.offset, 0, size_t(field.Width()));
}

void TextToFieldValue(const FieldDef& field, int field_number, const std::string& text,
                      uint8_t* record) {
  if (text.empty()) {
    SetFieldNull(field, field_number, record);
    return;
  }
  uint8_t* value = record + field.offset;
  switch (field.type) {
    case 'A':
    case 'I':
      StoreI32(value, ParseInteger(text));
      break;
    case 'B': {
      std::string upper = UpperCase1252(text);
      // Uppercasing makes "true" and "TRUE" equal; any other text fails.
      if (upper != "TRUE" && upper != "FALSE")
        throw EMTBError(std::string(kMsgNotValidDataValue) + " " + text);
      value[0] = upper == "TRUE" ? 1 : 0;
      value[1] = 0;
      break;
    }
    case 'C': {
      std::string t = text;
      size_t dollar = t.find('$');
      // Only the first '$' is removed: "$12.5" becomes 12.5.
      if (dollar != std::string::npos) t.erase(dollar, 1);
      StoreF64(value, ParseFloat(t));
      break;
    }
    case 'D':
      StoreF64(value, ParseDateTime(text));
      break;
    case 'F':
      StoreF64(value, ParseFloat(text));
      break;
    case 'R':
      DoubleToReal48(ParseFloat(text), value);
      break;
    case 'S': {
      int width = field.Width();
      // Leaves room for a terminating zero: a width of 6 takes at most 5 bytes, so "Hintarium" is
      // stored as "Hinta".
      size_t n = std::min(text.size(), size_t(std::max(width - 1, 0)));
      // The copy also stops at an embedded zero byte.
      n = std::min(n, std::strlen(text.c_str()));
      if (n == 0) {  // an empty string is stored as null
        SetFieldNull(field, field_number, record);
        return;
      }
      // Zero-filling first ensures the rest of the field holds terminators.
      std::memset(value, 0, size_t(width));
      std::memcpy(value, text.data(), n);
      break;
    }
    default:
      // Blob types and unknown codes throw before the status byte is touched.
      throw EMTBError(kMsgInvalidFieldType);
  }
  // Reached only after a successful conversion, so a throw leaves the status byte as it was.
  record[field_number] = 1;
}

}  // namespace hintarium::mti
