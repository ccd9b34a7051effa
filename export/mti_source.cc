/*
 * Exposes .mti tables as a read-only table source. MtiTables maps export names (file stems) to
 * definition files, taken from a folder's .mti files or from a single path, and MtiSource opens an
 * MtiTable for a name when asked. Each MtiTable opens its file read-only with the shared filter
 * and describes its columns, whose engine type is the field's one-character type code, and its
 * indexes.
 */
#include "export/mti_source.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "data/exception.h"
#include "data/text_codec.h"
#include "mti/mini_field.h"
#include "mti/mini_table.h"

namespace hintarium::exporting {

using mti::MiniIndexDef;
using mti::TMiniField;
using mti::TMiniTable;

namespace {

namespace fs = std::filesystem;

// The extension is compared ignoring case, so ".MTI" files count too.
bool IsMtiFile(const fs::path& path) { return EqualsIgnoreCase(path.extension().string(), ".mti"); }

class MtiTable : public SourceTable {
 public:
  MtiTable(const std::string& file, const std::string& name, const std::string& filter) {
    table_.SetTableName(file);
    table_.SetReadOnly(true);
    if (!filter.empty()) {
      table_.SetFilter(Utf8ToCp1252(filter));
      table_.SetFiltered(true);
    }
    table_.Open();
    shape_.name = name;
    shape_.columns = ColumnsOf(table_, [&](int i) {
      return std::string(1, static_cast<TMiniField&>(table_.FieldAt(i)).Def().type);
    });
    for (const MiniIndexDef& def : table_.IndexDefs()) {
      Index index{Cp1252ToUtf8(def.name), KeysOf(table_, def.fields), def.primary};
      // An index that names an unknown field is left out.
      if (index.keys.empty()) continue;
      // Descending and case-insensitive are per index in this format, so they are copied onto
      // every key.
      for (IndexKey& key : index.keys) {
        key.descending = def.descending;
        key.case_insensitive = def.case_insensitive;
      }
      shape_.indexes.push_back(std::move(index));
    }
  }

  const TableShape& Shape() const override { return shape_; }
  Dataset& Rows() override { return table_; }

 private:
  TMiniTable table_;
  TableShape shape_;
};

class MtiSource : public TableSource {
 public:
  MtiSource(std::map<std::string, std::string> files, std::string filter)
      : files_(std::move(files)), filter_(std::move(filter)) {}

  std::vector<std::string> TableNames() override {
    std::vector<std::string> names;
    // std::map iterates in key order, so names come out sorted.
    for (const auto& [name, file] : files_) names.push_back(name);
    return names;
  }

  std::unique_ptr<SourceTable> OpenTable(const std::string& name) override {
    auto it = files_.find(name);
    // The map holds exactly the names TableNames gave, so any other name raises.
    if (it == files_.end()) throw Exception("No table \"" + name + "\"");
    return std::make_unique<MtiTable>(it->second, name, filter_);
  }

 private:
  std::map<std::string, std::string> files_;  // export name -> definition file
  std::string filter_;
};

}  // namespace

std::unique_ptr<TableSource> MtiTables(const std::string& path, const std::string& filter) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // With the error_code overload, a missing or unreadable path counts as not a directory and is
  // taken as a single file; opening that file then decides.
  if (fs::is_directory(path, error)) {
    // This overload of directory_iterator throws on error, unlike the check above.
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file() && IsMtiFile(entry.path())) {
        files[entry.path().stem().string()] = entry.path().string();
      }
    }
    // A folder without .mti tables is an error, not an empty source.
    if (files.empty()) throw Exception("No .mti tables in " + path);
  } else {
    // A single path is used as given, without checking its extension.
    files[fs::path(path).stem().string()] = path;
  }
  return std::make_unique<MtiSource>(std::move(files), filter);
}

}  // namespace hintarium::exporting
