/*
 * Wraps one stored field of a TEasyDataset as a generic Field: value reads and writes go to the
 * dataset's GetFieldData and SetFieldData, and FieldKindOf maps the engine's type codes to the
 * kinds callers see.
 */
#include "edb/tables/easy_field.h"

#include "edb/tables/easy_dataset.h"
#include "edb/tables/field_types.h"

namespace hintarium::edb {

TEasyField::TEasyField(TEasyDataset& dataset, int32_t field_no, std::string name, uint8_t data_type,
                       int size, bool required)
    : dataset_(dataset),
      field_no_(field_no),
      name_(std::move(name)),
      data_type_(data_type),
      size_(size),
      required_(required) {}

FieldKind TEasyField::Kind() const { return FieldKindOf(data_type_); }

Value TEasyField::GetValue() const { return dataset_.GetFieldData(*this); }

void TEasyField::SetValue(const Value& value) { dataset_.SetFieldData(*this, value); }

// Several engine types share one kind, such as the four integer types; any type code not listed
// here reports Blob.
FieldKind FieldKindOf(uint8_t data_type) {
  switch (data_type) {
    case eftString:
    case eftWideString:
      return FieldKind::String;
    case eftSmallint:
    case eftInteger:
    case eftWord:
    case eftLargeint:
      return FieldKind::Integer;
    case eftAutoInc:
      return FieldKind::AutoInc;
    case eftBoolean:
      return FieldKind::Boolean;
    case eftFloat:
    case eftBCD:
      return FieldKind::Float;
    case eftCurrency:
      return FieldKind::Currency;
    case eftDate:
      return FieldKind::Date;
    case eftTime:
      return FieldKind::Time;
    case eftDateTime:
      return FieldKind::DateTime;
    case eftMemo:
    case eftFmtMemo:
      return FieldKind::Memo;
    case eftBytes:
      return FieldKind::Bytes;
    default:
      return FieldKind::Blob;
  }
}

}  // namespace hintarium::edb
