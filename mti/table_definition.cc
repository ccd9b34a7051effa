/*
 * Implements the definition lookups: indexes by exact name, and fields by name compared without
 * case after blanks are trimmed from both sides.
 */
#include "mti/table_definition.h"

#include "data/text_codec.h"
#include "mti/field_types.h"

namespace hintarium::mti {

int FieldDef::Width() const { return StoredWidth(type, size); }

int TableDefinition::FindIndex(const std::string& name) const {
  for (size_t i = 0; i < indexes.size(); ++i)
    if (indexes[i].name == name) return int(i);
  return -1;
}

int TableDefinition::FindField(const std::string& name) const {
  // Only spaces are trimmed, not tabs; a name made only of spaces trims to empty and matches a
  // field whose name is empty or all spaces.
  std::string wanted = TrimBlanks(name);
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoreCase(TrimBlanks(fields[i].name), wanted)) return int(i);
  return -1;
}

std::string TrimBlanks(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

}  // namespace hintarium::mti
