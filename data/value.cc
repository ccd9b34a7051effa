/*
 * Implements the conversions of Value between its kinds. Null reads as empty or zero, numbers and
 * booleans format to fixed text, and text is parsed strictly, so any leftover characters throw
 * Exception. Date-times are day numbers, stored and read as doubles, and text converts to a date
 * through TextToDayNumber.
 */
#include "data/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/day_number.h"
#include "data/exception.h"

namespace hintarium {
namespace {

std::string FormatFloat(double v) {
  char buf[64];
  // %.15g gives at most 15 significant digits and drops trailing zeros, so 2.5 becomes "2.5".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

double ParseFloat(const std::string& text) {
  // Empty text reads as 0 rather than as an error.
  if (text.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole string must be used: "2.5x" stops strtod before the end and throws, and so does text
  // with no digits at all.
  if (end == text.c_str() || *end != '\0') {
    throw Exception("'" + text + "' is not a valid floating point value");
  }
  return v;
}

}  // namespace

std::string Value::AsText() const {
  switch (kind_) {
    case Kind::Null:
      return "";
    case Kind::Boolean:
      // Booleans are written as "True" and "False", and AsBoolean reads both back.
      return std::get<bool>(storage_) ? "True" : "False";
    case Kind::Integer:
      return std::to_string(std::get<int64_t>(storage_));
    case Kind::Float:
      return FormatFloat(std::get<double>(storage_));
    case Kind::DateTime:
      return DayNumberToText(std::get<double>(storage_));
    case Kind::Text:
    case Kind::Bytes:
      return std::get<std::string>(storage_);
  }
  return "";
}

int64_t Value::AsInteger() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
      return std::get<bool>(storage_) ? 1 : 0;
    case Kind::Integer:
      return std::get<int64_t>(storage_);
    case Kind::Float:
    case Kind::DateTime:
      // Floats and day numbers round to the nearest integer, with halves away from zero, so 2.5
      // gives 3 and 38961.75 gives 38962.
      return static_cast<int64_t>(std::llround(std::get<double>(storage_)));
    case Kind::Text:
    case Kind::Bytes: {
      const std::string& text = std::get<std::string>(storage_);
      if (text.empty()) return 0;
      char* end = nullptr;
      long long v = std::strtoll(text.c_str(), &end, 10);
      // strtoll in base 10 must use the whole text, so "4x" throws while "42" gives 42.
      if (end == text.c_str() || *end != '\0') {
        throw Exception("'" + text + "' is not a valid integer value");
      }
      return v;
    }
  }
  return 0;
}

double Value::AsFloat() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
      return std::get<bool>(storage_) ? 1 : 0;
    case Kind::Integer:
      return static_cast<double>(std::get<int64_t>(storage_));
    case Kind::Float:
    case Kind::DateTime:
      return std::get<double>(storage_);
    case Kind::Text:
    case Kind::Bytes:
      return ParseFloat(std::get<std::string>(storage_));
  }
  return 0;
}

bool Value::AsBoolean() const {
  switch (kind_) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return std::get<bool>(storage_);
    case Kind::Integer:
      return std::get<int64_t>(storage_) != 0;
    case Kind::Float:
    case Kind::DateTime:
      return std::get<double>(storage_) != 0;
    case Kind::Text:
    case Kind::Bytes: {
      const std::string& text = std::get<std::string>(storage_);
      if (text.empty()) return false;
      // Only these spellings are accepted, and any other non-empty text throws.
      if (text == "1" || text == "T" || text == "t" || text == "True" || text == "TRUE" ||
          text == "true")
        return true;
      if (text == "0" || text == "F" || text == "f" || text == "False" || text == "FALSE" ||
          text == "false")
        return false;
      throw Exception("'" + text + "' is not a valid boolean value");
    }
  }
  return false;
}

double Value::AsDateTime() const {
  // Only Text is parsed as a date. Bytes and every other kind go through AsFloat, so Float(2.5)
  // reads as day 2.5 and Bytes must hold a number.
  if (kind_ == Kind::Text) {
    const std::string& text = std::get<std::string>(storage_);
    if (text.empty()) return 0;
    if (auto day = TextToDayNumber(text)) return *day;
    throw Exception("'" + text + "' is not a valid date and time");
  }
  return AsFloat();
}

bool Value::operator==(const Value& other) const {
  // The kinds must match as well, so Text("") differs from Bytes("") and Float(1) differs from
  // DateTime(1), even though their storage compares equal.
  return kind_ == other.kind_ && storage_ == other.storage_;
}

}  // namespace hintarium
