/*
 * Exposes an .edb database as a read-only table source for export. EdbSource opens the database
 * under a process-unique name and lists either the one requested table or the names its container
 * finds for ".dat", sorted. OpenTable builds an EdbTable, which opens that table by the database's
 * name with the shared options and describes its columns and indexes as a TableShape. Names and
 * filters are UTF-8 outside and Windows-1252 towards the engine, so they are converted on every
 * crossing.
 */
#include "export/edb_source.h"

#include <algorithm>
#include <atomic>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/database_manager.h"
#include "edb/container/esfs_plain_file_system.h"
#include "edb/container/open_database.h"
#include "edb/tables/easy_field.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"

namespace hintarium::exporting {

using edb::eftLargeint;
using edb::FieldTypeName;
using edb::kEdbIndexCaseInsensitive;
using edb::kEdbIndexDescending;
using edb::kEdbIndexPrimary;
using edb::kEdbIndexUnique;
using edb::OpenDatabase;
using edb::TEasyField;
using edb::TEasyTable;
using edb::TESFSPlainFileSystem;
using edb::TIndexDefinition;

namespace {

// Each open database gets a name of its own, so that two may be open at once.
std::string NewDatabaseName() {
  // The atomic counter keeps names distinct even when sources are made on several threads; the
  // first name ends in 1.
  static std::atomic<int> counter{0};
  return "HintariumExport" + std::to_string(++counter);
}

class EdbTable : public SourceTable {
 public:
  EdbTable(const std::string& database_name, const std::string& table_name,
           const EdbOpenOptions& options) {
    table_.SetDatabaseName(database_name);
    table_.SetTableName(table_name);
    table_.SetPassword(options.table_password);
    table_.SetReadOnly(true);
    // An empty filter leaves filtering off, so every record is read.
    if (!options.filter.empty()) {
      table_.SetFilter(Utf8ToCp1252(options.filter));
      table_.SetFiltered(true);
    }
    table_.Open();
    shape_.name = Cp1252ToUtf8(table_name);
    shape_.columns = ColumnsOf(table_, [&](int i) { return FieldTypeName(Field(i).DataType()); });
    // large_integer is set afterwards by index, which works because ColumnsOf yields one column
    // per field in FieldAt order.
    for (size_t i = 0; i < shape_.columns.size(); ++i) {
      shape_.columns[i].large_integer = Field(static_cast<int>(i)).DataType() == eftLargeint;
    }
    for (const TIndexDefinition& def : table_.IndexDefs) AddIndex(def);
  }
  ~EdbTable() override { table_.Close(); }

  const TableShape& Shape() const override { return shape_; }
  Dataset& Rows() override { return table_; }

 private:
  TEasyField& Field(int i) { return static_cast<TEasyField&>(table_.FieldAt(i)); }

  // Per key field: descending and case-insensitive as the definition lists them.
  void AddIndex(const TIndexDefinition& def) {
    // The third member is true for primary and unique indexes alike. If any listed field is
    // unknown, KeysOf yields no keys and the index is left out of the shape.
    Index index{Cp1252ToUtf8(def.Name), KeysOf(table_, def.Fields),
                (def.Options & (kEdbIndexPrimary | kEdbIndexUnique)) != 0};
    if (index.keys.empty()) return;
    auto listed = [&](const std::string& fields, int column) {
      for (const IndexKey& key : KeysOf(table_, fields)) {
        if (key.column == column) return true;
      }
      return false;
    };
    // A whole-index option bit applies to every key. Otherwise a key is descending or
    // case-insensitive only when its column is also named in DescFields or CaseInsFields. Matching
    // is by column, so names that differ only in case still match. If such a list names an unknown
    // field, KeysOf returns nothing and no key is marked from it.
    for (IndexKey& key : index.keys) {
      key.descending =
          (def.Options & kEdbIndexDescending) != 0 || listed(def.DescFields, key.column);
      key.case_insensitive =
          (def.Options & kEdbIndexCaseInsensitive) != 0 || listed(def.CaseInsFields, key.column);
    }
    shape_.indexes.push_back(std::move(index));
  }

  TEasyTable table_;
  TableShape shape_;
};

class EdbSource : public TableSource {
 public:
  EdbSource(const std::string& file, const std::string& table, const EdbOpenOptions& options)
      : database_(NewDatabaseName(), file, options.password, true), options_(options) {
    // A requested table name is not checked against the container here; it is only used when
    // OpenTable opens it.
    if (!table.empty()) {
      names_.push_back(table);
      return;
    }
    TESFSPlainFileSystem* container = database_.Manager().Container();
    // Without a container the tables can't be listed, so construction raises.
    if (container == nullptr) throw Exception("Cannot read the tables of " + file);
    container->FindFiles(".dat", names_);
    // Sorting by the Windows-1252 bytes gives TableNames a stable order.
    std::sort(names_.begin(), names_.end());
  }
  std::vector<std::string> TableNames() override {
    std::vector<std::string> names;
    for (const std::string& name : names_) names.push_back(Cp1252ToUtf8(name));
    return names;
  }

  std::unique_ptr<SourceTable> OpenTable(const std::string& name) override {
    // The table finds the database by the name under which database_ was opened, so it relies on
    // this source keeping that database open.
    return std::make_unique<EdbTable>(database_.Name(), Utf8ToCp1252(name), options_);
  }

 private:
  OpenDatabase database_;
  EdbOpenOptions options_;
  std::vector<std::string> names_;  // Windows-1252
};

}  // namespace

std::unique_ptr<TableSource> EdbTables(const std::string& database, const std::string& table,
                                       const EdbOpenOptions& options) {
  // The table name is converted here, so EdbSource holds it in Windows-1252 like the names it
  // lists.
  return std::make_unique<EdbSource>(database, Utf8ToCp1252(table), options);
}

}  // namespace hintarium::exporting
