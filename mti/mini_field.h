#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/field.h"
#include "mti/table_definition.h"

namespace hintarium::mti {

class TMiniTable;

// A field of a TMiniTable, bound to one table field; reads and writes the record buffer the
// dataset's state selects.
class TMiniField : public Field {
 public:
  TMiniField(TMiniTable* table, int number, const FieldDef& def);

  const std::string& Name() const override { return name_; }
  FieldKind Kind() const override { return kind_; }
  // Characters for strings (declared size - 1), 0 otherwise.
  int Size() const override;
  Value GetValue() const override;
  void SetValue(const Value& value) override;
  bool PeekText(std::string_view* text, bool* null, size_t limit) const override;

  // 0-based number of the table field.
  int Number() const { return number_; }
  const FieldDef& Def() const { return def_; }
  bool ReadOnly() const { return read_only_; }
  bool Required() const { return required_; }
  const std::string& DefaultExpression() const { return default_expression_; }
  std::optional<double> MinValue() const { return min_; }
  std::optional<double> MaxValue() const { return max_; }

  // The value of this field in a record image (no blob fields).
  Value ValueIn(const uint8_t* image) const;
  // Converts and stores a value into a record image, as a write does, without state checks.
  void StoreInto(uint8_t* image, const Value& value) const;

 private:
  void Decorate();
  void CheckRange(double v, const std::string& shown) const;

  TMiniTable* table_;
  int number_;
  FieldDef def_;
  std::string name_;
  FieldKind kind_;
  bool read_only_ = false;
  bool required_ = false;
  std::string default_expression_;
  std::optional<double> min_, max_;
};

}  // namespace hintarium::mti
