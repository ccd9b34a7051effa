#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace hintarium {

// A field value: null, or one of the kinds below. Text is 8-bit Windows-1252 bytes; bytes
// hold blob contents. A date-time is a day number (days since 1899-12-30, fraction = time).
class Value {
 public:
  enum class Kind { Null, Boolean, Integer, Float, DateTime, Text, Bytes };

  Value() = default;
  static Value Boolean(bool v) { return Value(Kind::Boolean, v); }
  static Value Integer(int64_t v) { return Value(Kind::Integer, v); }
  static Value Float(double v) { return Value(Kind::Float, v); }
  static Value DateTime(double day_number) { return Value(Kind::DateTime, day_number); }
  static Value Text(std::string v) { return Value(Kind::Text, std::move(v)); }
  static Value Bytes(std::string v) { return Value(Kind::Bytes, std::move(v)); }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }

  // Conversions: null reads as "", 0, 0.0 and false. Text that is not a number throws.
  std::string AsText() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  double AsDateTime() const;

  // Same kind and same content; null equals only null.
  bool operator==(const Value& other) const;

 private:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string>;
  Value(Kind kind, Storage storage) : kind_(kind), storage_(std::move(storage)) {}

  Kind kind_ = Kind::Null;
  Storage storage_;
};

}  // namespace hintarium
