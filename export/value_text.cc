/*
 * Turns stored values into text for CSV and SQL and, through TextValue, back again. Text is stored
 * as Windows-1252 and shown as UTF-8. Dates go through day numbers using the pattern for each
 * kind. Blobs become Base64 in plain text and hex in SQL literals.
 */
#include "export/value_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "data/base64.h"
#include "data/day_number.h"
#include "data/exception.h"
#include "data/text_codec.h"

namespace hintarium::exporting {
namespace {

std::string Quoted(const std::string& utf8) {
  std::string out = "'";
  for (char c : utf8) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Writes two lower-case digits per byte, high half first, so byte 0x1F gives "1f".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace

std::string NumberText(double value) {
  char buffer[64];
  // std::to_chars without a precision writes the shortest form that reads back the same, for
  // example 0.1 as "0.1"; 64 characters are enough for any double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ValueText(const Value& value, FieldKind kind) {
  // Null and the empty string both give "", so in CSV the two cannot be told apart.
  if (value.IsNull()) return "";
  switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
      return Cp1252ToUtf8(value.AsText());
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return std::to_string(value.AsInteger());
    case FieldKind::Float:
    case FieldKind::Currency:
      return NumberText(value.AsFloat());
    case FieldKind::Boolean:
      return value.AsBoolean() ? "true" : "false";
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
      return DayNumberToText(value.AsDateTime(), DayNumberFormOf(kind));
    case FieldKind::Blob:
    case FieldKind::Bytes:
      return EncodeBase64(value.AsText());
  }
  return "";
}

Value TextValue(const std::string& text, FieldKind kind) {
  switch (kind) {
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
      if (auto day = TextToDayNumber(text, DayNumberFormOf(kind))) return Value::DateTime(*day);
      throw Exception("'" + text + "' is not of the form " + DayNumberPattern(kind));
    }
    case FieldKind::Blob:
    case FieldKind::Bytes:
      if (std::optional<std::string> bytes = DecodeBase64(text)) return Value::Bytes(*bytes);
      throw Exception("Input is not an valid MIME Base 64 Format.");
    // Every other kind, numbers and booleans included, becomes a text value converted from UTF-8
    // to Windows-1252.
    default:
      return Value::Text(Utf8ToCp1252(text));
  }
}

// Any kind other than Date or Time maps to kDateTime.
DayNumberForm DayNumberFormOf(FieldKind kind) {
  return kind == FieldKind::Date   ? DayNumberForm::kDate
         : kind == FieldKind::Time ? DayNumberForm::kTime
                                   : DayNumberForm::kDateTime;
}

std::string DayNumberPattern(FieldKind kind) {
  switch (DayNumberFormOf(kind)) {
    case DayNumberForm::kDate:
      return "YYYY-MM-DD";
    case DayNumberForm::kTime:
      return "HH:MM:SS.mmm";
    case DayNumberForm::kDateTime:
      break;
  }
  return "YYYY-MM-DDTHH:MM:SS.mmm";
}

std::string SqlLiteral(const Value& value, FieldKind kind, SqlDialect dialect) {
  if (value.IsNull()) return "NULL";
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return std::to_string(value.AsInteger());
    case FieldKind::Float:
    case FieldKind::Currency:
      // NumberText would write nan or inf, which are not numeric literals, so these values become
      // NULL.
      return std::isfinite(value.AsFloat()) ? NumberText(value.AsFloat()) : "NULL";
    case FieldKind::Boolean:
      return value.AsBoolean() ? "1" : "0";
    case FieldKind::Blob:
    case FieldKind::Bytes:
      // SQLite takes a hex blob literal, postgres a string in its \x hex form cast to bytea: bytes
      // 0x01 0xFF give X'01ff' or '\x01ff'::bytea.
      return dialect == SqlDialect::Sqlite ? "X'" + Hex(value.AsText()) + "'"
                                           : "'\\x" + Hex(value.AsText()) + "'::bytea";
    default:
      // Dates go through ValueText so they match the ISO text that CSV shows, while other text is
      // converted to UTF-8. Both are quoted with their single quotes doubled.
      return Quoted(IsDateKind(kind) ? ValueText(value, kind) : Cp1252ToUtf8(value.AsText()));
  }
}

}  // namespace hintarium::exporting
