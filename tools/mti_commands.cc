/*
 * Implements the mti commands for single tables: printing fields and indexes, dumping records as
 * text or JSON, running the consistency check, and creating a table from a JSON schema with
 * optional records. The reading commands open a TMiniTable read-only through OpenReadOnly and hand
 * it to the generic dataset helpers. Creation parses the schema into a TableSchema, refuses to
 * overwrite existing files unless forced, writes the table with CreateTable, and then reopens it
 * to load the records. Text is UTF-8 outside and Windows-1252 inside.
 */
#include "tools/mti_commands.h"

#include <filesystem>
#include <fstream>

#include "data/exception.h"
#include "data/text_codec.h"
#include "mti/expr_filter.h"
#include "mti/field_types.h"
#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "mti/table_files.h"
#include "tools/exit_codes.h"
#include "tools/json_values.h"
#include "tools/replace_guard.h"

namespace hintarium::tool {

using mti::CheckTable;
using mti::CreateTable;
using mti::FieldDef;
using mti::FieldTypeOf;
using mti::kIndexCaseInsensitive;
using mti::kIndexDescending;
using mti::kIndexPrimary;
using mti::MiniIndexDef;
using mti::TableFiles;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TableSchemaIndex;
using mti::TMiniTable;
using mti::TmtbDBEng;
using mti::TrimBlanks;

using nlohmann::json;

namespace {

void OpenReadOnly(TMiniTable& table, const std::string& name, const std::string& index) {
  table.SetTableName(name);
  table.SetReadOnly(true);
  // An empty index name leaves the table's index setting untouched.
  if (!index.empty()) table.SetIndexName(index);
  Opening([&] { table.Open(); });
}

std::string OptionsText(const MiniIndexDef& index) {
  std::string text;
  auto add = [&](bool on, const char* word) {
    // Words are joined with ", ", e.g. primary and caseInsensitive give "primary,
    // caseInsensitive"; with no option set the text is empty. The words are the ones
    // ParseMtiSchema accepts.
    if (on) text += std::string(text.empty() ? "" : ", ") + word;
  };
  add(index.primary, "primary");
  add(index.descending, "descending");
  add(index.case_insensitive, "caseInsensitive");
  return text;
}

std::optional<std::string> OptionalText(const json& j, const char* key) {
  if (!j.contains(key) || j[key].is_null()) return std::nullopt;
  // Strings are converted to Windows-1252; any other JSON value becomes its JSON text, so 5 gives
  // "5" and true gives "true".
  return j[key].is_string() ? Utf8ToCp1252(j[key].get<std::string>()) : j[key].dump();
}

// Every file the table of `schema` is made of.
std::vector<std::string> FamilyFiles(const std::string& name, const TableSchema& schema) {
  TableFiles files(name);
  // Three fixed files plus two per index, so a schema with two indexes gives seven paths.
  std::vector<std::string> paths{files.Definition(), files.Data(), files.Blob()};
  for (int i = 0; i < int(schema.indexes.size()); ++i) {
    paths.push_back(files.IndexPages(i));
    paths.push_back(files.IndexDirectory(i));
  }
  return paths;
}

}  // namespace

void PrintMtiInfo(const std::string& name, std::ostream& out) {
  TMiniTable table;
  OpenReadOnly(table, name, "");
  const TmtbDBEng& engine = table.Engine();
  out << "Table:    " << name << "\n";
  out << "Version:  " << engine.Definition().version << "\n";
  out << "Records:  " << table.RecordCount() << "\n";
  out << "Fields:\n";
  for (int i = 0; i < engine.FieldCount(); ++i) {
    const FieldDef& f = engine.FieldInfo(i);
    // The stored name is trimmed of blanks; the type is printed as its letter followed by the name
    // FieldTypeOf gives for it.
    out << "  " << Cp1252ToUtf8(TrimBlanks(f.name)) << "\t" << f.type << " ("
        << FieldTypeOf(f.type).name << ")\t" << f.size << (f.required ? "\trequired" : "") << "\n";
  }
  out << "Indexes:\n";
  for (const MiniIndexDef& index : table.IndexDefs()) {
    out << "  " << Cp1252ToUtf8(index.name) << "\t" << Cp1252ToUtf8(index.fields) << "\t"
        << OptionsText(index) << "\n";
  }
}

void DumpMtiTable(const std::string& name, const MtiDumpOptions& options, std::ostream& out) {
  TMiniTable table;
  if (!options.filter.empty()) {
    table.SetFilter(Utf8ToCp1252(options.filter));  // the table holds Windows-1252 text
    // The two switches combine as bit flags: both on gives foCaseInsensitive | foNoPartialCompare,
    // both off gives 0. Filter settings are all made before the table is opened.
    table.SetFilterOptions((options.case_insensitive ? unsigned(foCaseInsensitive) : 0u) |
                           (options.no_partial ? unsigned(foNoPartialCompare) : 0u));
    table.SetFiltered(true);
  }
  OpenReadOnly(table, name, options.index);
  if (!options.json) {
    PrintDataset(table, out);
    return;
  }
  const TmtbDBEng& engine = table.Engine();
  // The table name is the file stem, so "/data/news.mti" gives "news"; each field's type is its
  // one-letter code as a string.
  json dump = DumpDataset(std::filesystem::path(name).stem().string(), table,
                          [&](int i) { return std::string(1, engine.FieldInfo(i).type); });
  // dump(1) indents one space per nesting level.
  out << dump.dump(1) << "\n";
}

bool CheckMtiTable(const std::string& name, std::ostream& out) {
  std::vector<std::string> faults = CheckTable(name);
  // "ok" is printed only when the fault list is empty; otherwise each fault goes on its own line.
  if (faults.empty()) out << "ok\n";
  for (const std::string& fault : faults) out << fault << "\n";
  return faults.empty();
}

TableSchema ParseMtiSchema(const json& j) {
  if (!j.is_object() || !j.contains("fields") || !j["fields"].is_array()) {
    throw Exception("The schema must be a JSON object with a \"fields\" array");
  }
  TableSchema schema;
  // Absent keys take defaults: version 5.0 and block size 512; below, field size 0 and required
  // false.
  schema.version = j.value("version", 5.0);
  schema.blob_block_size = j.value("blobBlockSize", 512);
  for (const json& f : j["fields"]) {
    TableSchemaField field;
    // at() throws nlohmann's own exception, not Exception, when "name" or "type" is missing.
    field.name = Utf8ToCp1252(f.at("name").get<std::string>());
    std::string type = f.at("type").get<std::string>();
    // The type must be exactly one byte, so "" and "AB" are refused; the message uses the name as
    // given in UTF-8.
    if (type.size() != 1)
      throw Exception("Field '" + f.at("name").get<std::string>() + "': the type is one letter");
    field.type = type[0];
    field.size = f.value("size", 0);
    field.required = f.value("required", false);
    field.default_value = OptionalText(f, "default");
    field.min_value = OptionalText(f, "min");
    field.max_value = OptionalText(f, "max");
    schema.fields.push_back(std::move(field));
  }
  // value() with an empty array as default makes "indexes", and below "options", optional.
  for (const json& i : j.value("indexes", json::array())) {
    TableSchemaIndex index;
    index.name = Utf8ToCp1252(i.at("name").get<std::string>());
    for (const json& name : i.at("fields"))
      index.fields.push_back(Utf8ToCp1252(name.get<std::string>()));
    for (const json& option : i.value("options", json::array())) {
      std::string o = option.get<std::string>();
      // Options OR into bits, so ["primary", "descending"] gives kIndexPrimary | kIndexDescending;
      // any other word throws and names the index.
      if (o == "primary")
        index.options |= kIndexPrimary;
      else if (o == "descending")
        index.options |= kIndexDescending;
      else if (o == "caseInsensitive")
        index.options |= kIndexCaseInsensitive;
      else
        throw Exception("Index '" + i.at("name").get<std::string>() + "': unknown option '" + o +
                        "'");
    }
    schema.indexes.push_back(std::move(index));
  }
  return schema;
}

void CreateMtiTable(const std::string& name, const json& schema, const json& records, bool force) {
  // Parsing first makes a bad schema fail before any file is checked or written, and FamilyFiles
  // needs the parsed index count.
  TableSchema parsed = ParseMtiSchema(schema);
  if (!force) RefuseToReplace(FamilyFiles(name, parsed));
  CreateTable(name, parsed);
  // A null records value leaves the new table empty.
  if (records.is_null()) return;
  TMiniTable table;
  table.SetTableName(name);
  // The table is opened writable here, unlike the reading commands, so LoadRecords can post
  // records; it is closed afterwards.
  table.Open();
  LoadRecords(table, records);
  table.Close();
}

json ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened raises CannotOpen, while a parse error is rethrown as a plain
  // Exception prefixed with the path, so callers can tell the two apart by type.
  if (!in) throw CannotOpen("Cannot read " + path);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw Exception(path + ": " + e.what());
  }
}

}  // namespace hintarium::tool
