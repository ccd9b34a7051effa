/*
 * Turns a TableSchema into a TableDefinition and writes the files of a new, empty table.
 * BuildDefinition checks counts, names, sizes and key fields, and lays the field values out one
 * after another. CreateTable calls it first, so an invalid schema throws before any file is
 * written. It then writes the definition, an empty data file, the index files and, when a field
 * needs one, a blob file.
 */
#include "mti/table_writer.h"

#include <algorithm>
#include <vector>

#include "data/exception.h"
#include "data/little_endian.h"
#include "mti/definition_file.h"
#include "mti/field_types.h"
#include "mti/index_set.h"
#include "mti/random_file.h"
#include "mti/table_files.h"

namespace hintarium::mti {

namespace {

[[noreturn]] void Invalid(const std::string& why) {
  throw Exception("Invalid table schema: " + why);
}

// A string must declare 2 to 255. Any other type takes its declared size when positive, else its
// type's width. A type that FieldTypeOf maps to 'X' is refused.
int DeclaredSize(const TableSchemaField& f) {
  if (f.type == 'S') {
    if (f.size < 2 || f.size > 255)
      Invalid("string field '" + f.name + "' needs a size of 2 to 255");
    return f.size;
  }
  if (FieldTypeOf(f.type).code == 'X') Invalid("field '" + f.name + "' has an unknown type");
  return f.size > 0 ? f.size : FieldTypeOf(f.type).width;
}

// Create followed by one complete write. A failed create or a short write throws an Exception
// naming the path.
void WriteFile(const std::string& path, const std::string& bytes) {
  RandomFile file;
  if (!file.Create(path) ||
      file.WriteAt(0, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
    throw Exception("Cannot write " + path);
}

}  // namespace

TableDefinition BuildDefinition(const TableSchema& schema) {
  TableDefinition def;
  if (schema.fields.empty() || int(schema.fields.size()) > kMaxFields)
    Invalid("a table has 1 to 76 fields");
  if (schema.indexes.empty() || int(schema.indexes.size()) > kMaxIndexes)
    Invalid("a table has 1 to 26 indexes");
  def.version = schema.version;
  // V holds the version times ten, truncated, so 5.0 gives 50; the index loop compares it with 40.
  def.V = int(schema.version * 10);
  // Values begin after one status byte per field, so with five fields the first value sits at
  // offset 5. Each later value follows the previous one's width.
  int offset = int(schema.fields.size());
  for (const TableSchemaField& s : schema.fields) {
    if (s.name.empty() || s.name.size() > 64) Invalid("field names have 1 to 64 characters");
    // Checked only against the fields already added, so the second of two equal names is the one
    // refused.
    if (def.FindField(s.name) >= 0) Invalid("field '" + s.name + "' is declared twice");
    FieldDef f;
    f.name = s.name;
    f.type = s.type;
    f.size = DeclaredSize(s);
    f.offset = offset;
    f.required = s.required;
    // Default, min and max are each optional. An absent one leaves its flag false, and any text
    // over 63 characters is refused.
    for (auto [value, has, text] : {std::tuple{&s.default_value, &f.has_default, &f.default_text},
                                    std::tuple{&s.min_value, &f.has_min, &f.min_text},
                                    std::tuple{&s.max_value, &f.has_max, &f.max_text}}) {
      if (!value->has_value()) continue;
      if ((*value)->size() > 63) Invalid("attribute texts have at most 63 characters");
      *has = true;
      *text = **value;
    }
    offset += f.Width();
    if (f.type == 'A') def.auto_inc_field = int(def.fields.size());
    if (IsBlobType(f.type)) def.blob_flag = 1;
    def.fields.push_back(f);
  }
  // The record never falls below 8 bytes, and anything above 0xFFFF is refused.
  def.record_size = std::max(offset, 8);
  if (def.record_size > 0xFFFF) Invalid("the record is too large");
  for (size_t i = 0; i < schema.indexes.size(); ++i) {
    const TableSchemaIndex& s = schema.indexes[i];
    if (s.name.empty() || s.name.size() > 255) Invalid("index names have 1 to 255 characters");
    if (s.fields.empty() || int(s.fields.size()) > kMaxKeyFields)
      Invalid("index '" + s.name + "' needs 1 to 10 key fields");
    IndexDef x;
    x.name = s.name;
    // Only the low three option bits are kept, and index 0 always gets kIndexPrimary. Below V 40
    // even those bits are dropped, leaving only the primary flag.
    x.options = (s.options & 7) | (i == 0 ? kIndexPrimary : 0);
    if (def.V < 40) x.options = i == 0 ? kIndexPrimary : 0;
    for (const std::string& name : s.fields) {
      int f = def.FindField(name);
      if (f < 0) Invalid("index '" + s.name + "' names an unknown field '" + name + "'");
      char type = def.fields[size_t(f)].type;
      // Blob fields and fields of type 'X' cannot serve as keys.
      if (IsBlobType(type) || type == 'X') Invalid("field '" + name + "' cannot be a key field");
      x.fields.push_back(f);
    }
    def.indexes.push_back(x);
  }
  return def;
}

void CreateTable(const std::string& definition_name, const TableSchema& schema) {
  TableDefinition def = BuildDefinition(schema);
  // The block size is checked only when a blob file will be written, and must lie between 64 and
  // 65536 inclusive.
  if (def.HasBlobFile() && (schema.blob_block_size < 64 || schema.blob_block_size > 65536))
    Invalid("the blob block size lies between 64 and 65536");
  TableFiles files(definition_name);
  WriteFile(files.Definition(), SerializeDefinition(def));
  WriteFile(files.Data(), std::string());
  CreateEmptyIndexes(def, files.Base(), TableHeaderRecord{});
  if (def.HasBlobFile()) {
    // The blob header is exactly one block long: the block size, then -1 at offset 4, then zeros.
    std::string header(size_t(schema.blob_block_size), '\0');
    auto* p = reinterpret_cast<uint8_t*>(header.data());
    StoreI32(p, schema.blob_block_size);
    StoreI32(p + 4, -1);
    WriteFile(files.Blob(), header);
  }
}

}  // namespace hintarium::mti
