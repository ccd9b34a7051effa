#pragma once

#include <cstdint>
#include <string>

#include "data/field.h"

namespace hintarium::edb {

class TEasyDataset;

// A field of a TEasyDataset: reads and writes the dataset's current record buffer.
class TEasyField : public Field {
 public:
  // `field_no` is the stored field number; -1 is the visible AutoInc field.
  TEasyField(TEasyDataset& dataset, int32_t field_no, std::string name, uint8_t data_type, int size,
             bool required);

  const std::string& Name() const override { return name_; }
  FieldKind Kind() const override;
  int Size() const override { return size_; }
  Value GetValue() const override;
  void SetValue(const Value& value) override;

  int32_t FieldNo() const { return field_no_; }
  uint8_t DataType() const { return data_type_; }
  bool Required() const { return required_; }

 private:
  TEasyDataset& dataset_;
  int32_t field_no_;
  std::string name_;
  uint8_t data_type_;
  int size_;
  bool required_;
};

// The kind the layers above see for an engine field type.
FieldKind FieldKindOf(uint8_t data_type);

}  // namespace hintarium::edb
