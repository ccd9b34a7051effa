#pragma once

#include <cstdint>
#include <string>

#include "data/field.h"

namespace hintarium::mti {

struct FieldDef;

// One entry of the engine's type table.
struct FieldTypeInfo {
  char code;
  const char* name;
  int width;  // stored width; strings use their declared size
};

// The entry for a type code; "Unknown" ("X") for any code the engine does not know.
const FieldTypeInfo& FieldTypeOf(char code);
// Stored width of a field of this type and declared size.
int StoredWidth(char code, int declared_size);
// "E", "G", "L", "M": the value lives in the blob file.
bool IsBlobType(char code);
// How the dataset presents a field of this type.
FieldKind KindOfType(char code);

// Sets a field of a record image from a text (default values, range bounds): an empty text
// gives null; otherwise the value is converted and the status byte set to 1. Throws the
// engine's or the number reader's conversion error.
void TextToFieldValue(const FieldDef& field, int field_number, const std::string& text,
                      uint8_t* record);
// Clears a field of a record image: status byte 0 and zero value bytes.
void SetFieldNull(const FieldDef& field, int field_number, uint8_t* record);

// Number readers with the system's conversion messages.
int32_t ParseInteger(const std::string& text);
double ParseFloat(const std::string& text);
double ParseDateTime(const std::string& text);

}  // namespace hintarium::mti
