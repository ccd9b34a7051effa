/*
 * Shared helpers of the table sources. They test for date-like field kinds, turn a dataset's
 * fields into UTF-8 column descriptions, and turn an index's field list into key column numbers.
 */
#include "export/source_table.h"

#include "data/field_names.h"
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
    // Only string columns keep a size; every other kind gets 0.
    column.size = field.Kind() == FieldKind::String ? field.Size() : 0;
    column.engine_type = engine_type(i);
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<IndexKey> KeysOf(Dataset& rows, const std::string& fields) {
  std::vector<IndexKey> keys;
  for (const std::string& name : SplitFieldNames(fields)) {
    int found = -1;
    // Names match ignoring case, and the first matching field wins.
    for (int i = 0; i < rows.FieldCount() && found < 0; ++i) {
      if (EqualsIgnoreCase(rows.FieldAt(i).Name(), name)) found = i;
    }
    // A single unknown name empties the whole result, and the sources in this document then drop
    // that index.
    if (found < 0) return {};
    keys.push_back(IndexKey{found, false, false});
  }
  return keys;
}

}  // namespace hintarium::exporting
