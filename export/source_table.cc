#include "export/source_table.h"

#include "data/text_codec.h"

namespace hintarium::exporting {

bool IsDateKind(FieldKind kind) {
  return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime;
}

std::vector<Column> ColumnsOf(Dataset& rows, const std::function<std::string(int)>& engine_type) {
  std::vector<Column> columns;
  for (int i = 0; i < rows.FieldCount(); ++i) {
    Field& field = rows.FieldAt(i);
    Column column;
    column.name = Cp1252ToUtf8(field.Name());
    column.kind = field.Kind();
    column.size = field.Kind() == FieldKind::String ? field.Size() : 0;
    column.engine_type = engine_type(i);
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<IndexKey> KeysOf(Dataset& rows, const std::string& fields) {
  std::vector<IndexKey> keys;
  size_t begin = 0;
  while (begin <= fields.size()) {
    size_t end = fields.find(';', begin);
    if (end == std::string::npos) end = fields.size();
    std::string name = fields.substr(begin, end - begin);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    int found = -1;
    for (int i = 0; i < rows.FieldCount() && found < 0; ++i) {
      if (EqualsIgnoreCase(rows.FieldAt(i).Name(), name)) found = i;
    }
    if (found < 0) return {};
    keys.push_back(IndexKey{found, false, false});
    begin = end + 1;
  }
  return keys;
}

}  // namespace hintarium::exporting
