/*
 * Describes the field type codes: each code's name and fixed stored width, which codes may appear
 * in a stored header, which are blobs or indexable, and how a declared size becomes a stored
 * width. Every lookup other than the range checks goes through the constant table kTypes, searched
 * linearly by Find or by name.
 */
#include "edb/tables/field_types.h"

#include "data/text_codec.h"

namespace hintarium::edb {

namespace {

struct TypeRow {
  uint8_t code;
  const char* name;
  // String, Bytes and WideString rows hold -1 here. StoredFieldSize and ValidStoredFieldSize
  // handle those types in their own cases, so this value is never returned for them.
  int32_t fixed_size;  // -1: derived from the declared size
};

constexpr TypeRow kTypes[] = {
    {eftString, "String", -1},    {eftSmallint, "Smallint", 2}, {eftInteger, "Integer", 4},
    {eftWord, "Word", 2},         {eftBoolean, "Boolean", 2},   {eftFloat, "Float", 8},
    {eftCurrency, "Currency", 8}, {eftBCD, "BCD", 8},           {eftDate, "Date", 8},
    {eftTime, "Time", 8},         {eftDateTime, "DateTime", 8}, {eftBytes, "Bytes", -1},
    {eftAutoInc, "AutoInc", 4},   {eftBlob, "Blob", 0},         {eftMemo, "Memo", 0},
    {eftGraphic, "Graphic", 0},   {eftFmtMemo, "FmtMemo", 0},   {eftWideString, "WideString", -1},
    {eftLargeint, "Largeint", 8},
};

const TypeRow* Find(uint8_t type) {
  for (const TypeRow& row : kTypes) {
    if (row.code == type) return &row;
  }
  return nullptr;
}

}  // namespace

// AutoInc has a table row but is excluded here. So ValidStoredFieldSize rejects it, while
// FieldTypeName and FieldTypeByName still know it.
bool IsStoredFieldType(uint8_t type) { return type != eftAutoInc && Find(type) != nullptr; }

bool IsBlobFieldType(uint8_t type) { return type >= eftBlob && type <= eftFmtMemo; }

bool IsIndexableFieldType(uint8_t type) {
  return (type >= eftString && type <= eftDateTime) || type == eftWideString || type == eftLargeint;
}

int32_t StoredFieldSize(uint8_t type, int32_t declared_size) {
  switch (type) {
    case eftString:
      // Example: a String declared 80 is stored 81 wide.
      return declared_size + 1;
    case eftWideString:
      return declared_size + 2;
    case eftBytes:
      return declared_size;
    default: {
      const TypeRow* row = Find(type);
      // Blobs yield 0 and AutoInc yields 4 from the table; a code with no row yields -1.
      return row == nullptr ? -1 : row->fixed_size;
    }
  }
}

bool ValidStoredFieldSize(uint8_t type, int32_t size) {
  switch (type) {
    case eftString:
    case eftBytes:
      return size >= 1;
    case eftWideString:
      return size >= 2;
    default:
      // Fixed types must match their table width exactly. For example, Integer is valid only at 4
      // and Memo only at 0.
      return IsStoredFieldType(type) && size == StoredFieldSize(type, 0);
  }
}

std::string FieldTypeName(uint8_t type) {
  const TypeRow* row = Find(type);
  return row == nullptr ? std::string() : row->name;
}

uint8_t FieldTypeByName(const std::string& name) {
  for (const TypeRow& row : kTypes) {
    if (EqualsIgnoreCase(name, row.name)) return row.code;
  }
  // 0 is not a code in TEasyFieldType, so it marks an unknown name. Names go through
  // EqualsIgnoreCase against each row.
  return 0;
}

}  // namespace hintarium::edb
