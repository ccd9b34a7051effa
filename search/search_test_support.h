#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/text_codec.h"
#include "mti/mini_table.h"
#include "mti/table_definition.h"
#include "mti/table_writer.h"
#include "search/indexed_base.h"

namespace hintarium::search {

// A record of a test table; texts in UTF-8.
struct TestRecord {
  std::string title;
  std::string text;
  std::string system = "";
  double date = 38000;
};

// Makes `file` (an .mti table with the fields a base's table has) holding `records`.
inline void MakeMtiTable(const std::string& file, const std::vector<TestRecord>& records,
                         bool with_system) {
  mti::TableSchema schema;
  schema.fields = {{"Titel", 'S', 81, false, {}, {}, {}},
                   {"Text", 'M', 0, false, {}, {}, {}},
                   {"Date", 'D', 0, false, {}, {}, {}},
                   {"UDate", 'D', 0, false, {}, {}, {}}};
  if (with_system) schema.fields.push_back({"System", 'S', 31, false, {}, {}, {}});
  std::vector<std::string> key = {"Titel"};
  if (with_system) key.push_back("System");
  schema.indexes = {{"Primary", key, mti::kIndexPrimary}};
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  mti::CreateTable(file, schema);
  mti::TMiniTable table;
  table.SetTableName(file);
  table.Open();
  for (const TestRecord& r : records) {
    table.Append();
    table.FieldByName("Titel").SetAsString(Utf8ToCp1252(r.title));
    table.FieldByName("Text").SetAsString(Utf8ToCp1252(r.text));
    table.FieldByName("Date").SetAsDateTime(r.date);
    if (with_system) table.FieldByName("System").SetAsString(r.system);
    table.Post();
  }
  table.Close();
}

// An .mti base or issue of `base`'s tables in `base.folder`, the records of table i in
// `records[i]`.
inline void MakeMtiBase(const IndexedBase& base,
                        const std::vector<std::vector<TestRecord>>& records) {
  for (size_t i = 0; i < base.tables.size(); ++i) {
    MakeMtiTable(base.folder + base.tables[i].name,
                 i < records.size() ? records[i] : std::vector<TestRecord>{},
                 base.tables[i].kind == RecordKind::kConsole);
  }
}

// Every file below `folder` with its bytes.
inline std::map<std::string, std::string> FileContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().string()] = bytes.str();
  }
  return files;
}

}  // namespace hintarium::search
