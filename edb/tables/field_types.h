#pragma once

#include <cstdint>
#include <string>

namespace hintarium::edb {

// Field type codes, the DataType byte of a stored field header.
enum TEasyFieldType : uint8_t {
  eftString = 1,
  eftSmallint = 2,
  eftInteger = 3,
  eftWord = 4,
  eftBoolean = 5,
  eftFloat = 6,
  eftCurrency = 7,
  eftBCD = 8,
  eftDate = 9,
  eftTime = 10,
  eftDateTime = 11,
  eftBytes = 12,
  eftAutoInc = 14,
  eftBlob = 15,
  eftMemo = 16,
  eftGraphic = 17,
  eftFmtMemo = 18,
  eftWideString = 24,
  eftLargeint = 25,
};

// A code that may appear in a stored field header (AutoInc is never stored).
bool IsStoredFieldType(uint8_t type);
// Blob, Memo, Graphic, FmtMemo: values live in the blob files.
bool IsBlobFieldType(uint8_t type);
// Types an index key may use (1-11, 24, 25).
bool IsIndexableFieldType(uint8_t type);

// The stored width of a field declared with `declared_size` (String: size + 1, WideString:
// size + 2, Bytes: size, blobs 0, fixed types their width); -1 for an unknown type.
int32_t StoredFieldSize(uint8_t type, int32_t declared_size);
// Whether a stored header's width fits its type (what a reader can safely decode).
bool ValidStoredFieldSize(uint8_t type, int32_t size);

// The type's name in the field-type table ("String", "Memo", "AutoInc" ...); "" if unknown.
std::string FieldTypeName(uint8_t type);
// The code of a name, compared case-insensitively; 0 if unknown.
uint8_t FieldTypeByName(const std::string& name);

}  // namespace hintarium::edb
