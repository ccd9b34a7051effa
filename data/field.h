#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/value.h"

namespace hintarium {

// What a field holds, as the layers above the engines see it.
enum class FieldKind {
  String,
  Integer,
  AutoInc,
  Float,
  Currency,
  Boolean,
  Date,
  Time,
  DateTime,
  Memo,
  Blob,
  Bytes
};

// One field of a dataset, read and written at the dataset's current record.
class Field {
 public:
  virtual ~Field() = default;

  virtual const std::string& Name() const = 0;
  virtual FieldKind Kind() const = 0;
  // Declared size: characters for strings, 0 where the kind fixes the size.
  virtual int Size() const { return 0; }

  // The value at the current record (null when empty).
  virtual Value GetValue() const = 0;
  // Stores a value, converted to the field's kind; throws when the kind cannot take it.
  virtual void SetValue(const Value& value) = 0;
  // A string field's text at the current record read in place, without building a value:
  // sets *null, and *text (its first `limit` characters at most) when not null. False when the
  // dataset has no such text to lend; GetValue() is then the way to read it. The view lasts
  // until the record changes.
  virtual bool PeekText(std::string_view* text, bool* null, size_t limit) const { return false; }

  bool IsNull() const { return GetValue().IsNull(); }
  std::string AsString() const { return GetValue().AsText(); }
  int64_t AsInteger() const { return GetValue().AsInteger(); }
  double AsFloat() const { return GetValue().AsFloat(); }
  bool AsBoolean() const { return GetValue().AsBoolean(); }
  double AsDateTime() const { return GetValue().AsDateTime(); }

  void SetAsString(const std::string& v) { SetValue(Value::Text(v)); }
  void SetAsInteger(int64_t v) { SetValue(Value::Integer(v)); }
  void SetAsFloat(double v) { SetValue(Value::Float(v)); }
  void SetAsBoolean(bool v) { SetValue(Value::Boolean(v)); }
  void SetAsDateTime(double day_number) { SetValue(Value::DateTime(day_number)); }
  void Clear() { SetValue(Value()); }
};

}  // namespace hintarium
