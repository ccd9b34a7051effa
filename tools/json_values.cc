/*
 * Converts between dataset field values and JSON, and moves whole datasets through that form.
 * FieldToJson and JsonToValue each map one value by field kind. DumpDataset and PrintDataset walk
 * the dataset from First to Eof and write JSON or tab-separated text, so the cursor is left at
 * Eof. LoadRecords appends and posts one record per JSON object. Field names and text are UTF-8
 * outside and Windows-1252 inside, converted with Cp1252ToUtf8 and Utf8ToCp1252.
 */
#include "tools/json_values.h"

#include <cmath>
#include <ostream>

#include "data/exception.h"
#include "data/text_codec.h"
#include "export/value_text.h"

namespace hintarium::tool {

using nlohmann::json;

nlohmann::json FieldToJson(const Field& field) {
  Value value = field.GetValue();
  // NULL is tested before the kind, so a null of any kind, a blob included, dumps as JSON null.
  if (value.IsNull()) return nullptr;
  switch (field.Kind()) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return value.AsInteger();
    case FieldKind::Float:
    case FieldKind::Currency:
      return value.AsFloat();
    case FieldKind::Boolean:
      return value.AsBoolean();
    default:
      // Every remaining kind becomes a JSON string, which is why JsonToValue's default branch
      // accepts only strings.
      return exporting::ValueText(value, field.Kind());
  }
}

Value JsonToValue(const nlohmann::json& j, FieldKind kind) {
  // A JSON null gives an empty Value whatever the kind, the counterpart of FieldToJson's null
  // case.
  if (j.is_null()) return Value();
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      // is_number_integer accepts 7 or -7 but refuses 1.5 and "7"; the offending value's JSON text
      // goes into the message.
      if (!j.is_number_integer()) throw Exception("an integer value is expected, not " + j.dump());
      return Value::Integer(j.get<int64_t>());
    case FieldKind::Float:
    case FieldKind::Currency:
      // is_number also accepts integers, so 7 stored into a Float field becomes 7.0; JSON booleans
      // are not numbers and are refused.
      if (!j.is_number()) throw Exception("a number is expected, not " + j.dump());
      return Value::Float(j.get<double>());
    case FieldKind::Boolean:
      if (!j.is_boolean()) throw Exception("true or false is expected, not " + j.dump());
      return Value::Boolean(j.get<bool>());
    default:
      if (!j.is_string()) throw Exception("a text value is expected, not " + j.dump());
      // Only the string check happens here; parsing the text for the kind, and refusing text that
      // does not fit, is left to TextValue.
      return exporting::TextValue(j.get<std::string>(), kind);
  }
}

nlohmann::json DumpDataset(const std::string& table, Dataset& dataset,
                           const std::function<std::string(int)>& type_name) {
  json fields = json::array();
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    Field& f = dataset.FieldAt(i);
    // type_name receives the field index i, not the Field.
    fields.push_back(
        {{"name", Cp1252ToUtf8(f.Name())}, {"type", type_name(i)}, {"size", f.Size()}});
  }
  json records = json::array();
  // Records appear in the dataset's current order.
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    json record = json::object();
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      Field& f = dataset.FieldAt(i);
      record[Cp1252ToUtf8(f.Name())] = FieldToJson(f);
    }
    records.push_back(std::move(record));
  }
  return {{"table", table}, {"fields", fields}, {"records", records}};
}

void LoadRecords(Dataset& dataset, const nlohmann::json& records) {
  // Anything but an array, even a single object, is refused before any record is appended.
  if (!records.is_array()) throw Exception("The records must be a JSON array of objects");
  for (const json& record : records) {
    if (!record.is_object()) throw Exception("Each record must be a JSON object");
    // Append opens the new record that the field assignments fill and Post stores.
    dataset.Append();
    for (auto it = record.begin(); it != record.end(); ++it) {
      try {
        // A failed name lookup and a failed conversion both land in the catch below.
        Field& field = dataset.FieldByName(Utf8ToCp1252(it.key()));
        if (field.Kind() == FieldKind::AutoInc) continue;  // the engine numbers the records
        field.SetValue(JsonToValue(it.value(), field.Kind()));
      } catch (const Exception& e) {
        // Cancel drops the half-filled record, so earlier posted records stay; the key is
        // prefixed, e.g. "Field 'Zahl': an integer value is expected, not \"x\"".
        dataset.Cancel();
        throw Exception("Field '" + it.key() + "': " + e.what());
      }
    }
    // Keys missing from an object leave their fields unset, so they dump as null.
    dataset.Post();
  }
}

void PrintDataset(Dataset& dataset, std::ostream& out) {
  // The header line names the fields in the same order as the value columns.
  for (int i = 0; i < dataset.FieldCount(); ++i)
    out << (i ? "\t" : "") << Cp1252ToUtf8(dataset.FieldAt(i).Name());
  out << '\n';
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      Field& f = dataset.FieldAt(i);
      // Blob and Bytes fields show only their length, e.g. "(4 bytes)", never their raw content.
      std::string text = f.Kind() == FieldKind::Blob || f.Kind() == FieldKind::Bytes
                             ? "(" + std::to_string(f.AsString().size()) + " bytes)"
                             : Cp1252ToUtf8(f.AsString());
      std::string shown;
      // Newlines and tabs are escaped and carriage returns dropped, so each record stays on one
      // line with its columns aligned to the header; "a\r\nb" prints as a, backslash, n, b.
      for (char c : text) {
        if (c == '\n')
          shown += "\\n";
        else if (c == '\t')
          shown += "\\t";
        else if (c != '\r')
          shown += c;
      }
      out << (i ? "\t" : "") << shown;
    }
    out << '\n';
  }
}

}  // namespace hintarium::tool
