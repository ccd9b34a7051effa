#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "data/dataset.h"

namespace hintarium::tool {

// The fixed JSON value form: numbers as numbers, booleans as true/false, NULL as null, every
// other value as the text ValueText gives (UTF-8 text and memos, dates by field type, blobs
// as Base64).
nlohmann::json FieldToJson(const Field& field);

// The inverse, converted to what `kind` stores; throws on a value the kind cannot take. A
// date-time may leave out the milliseconds and have a blank for the "T".
Value JsonToValue(const nlohmann::json& json, FieldKind kind);

// A dump of every record from the dataset's current order:
// {"table": NAME, "fields": [{"name", "type", "size"}], "records": [{FIELD: VALUE}]}.
// `type_name` gives the engine's own type code or name of a field.
nlohmann::json DumpDataset(const std::string& table, Dataset& dataset,
                           const std::function<std::string(int field_index)>& type_name);

// Appends each object of `records` (an array) to the dataset and posts it. Auto-increment
// values are passed over: the engine numbers the records afresh, in the order given.
void LoadRecords(Dataset& dataset, const nlohmann::json& records);

// One line per record, fields separated by tabs, text as UTF-8 with line breaks shown as "\n".
void PrintDataset(Dataset& dataset, std::ostream& out);

}  // namespace hintarium::tool
