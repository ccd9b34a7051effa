#pragma once

// Fixtures of the transfer tests: the tables of the issue and of each base, built either as
// memory tables or as real .mti table files, and read back as rows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/day_number.h"
#include "mti/field_types.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"
#include "update/fake_base_tables.h"
#include "update/file_base_tables.h"

namespace hintarium::transfer_test {

struct Column {
  std::string name;
  char type;  // .mti type letter
  int size = 0;
};
using Columns = std::vector<Column>;
// A record by field name; fields left out are empty.
using Row = std::map<std::string, Value>;

inline Value T(const std::string& text) { return Value::Text(text); }
inline Value D(double day_number) { return Value::DateTime(day_number); }
inline Value F(double number) { return Value::Float(number); }
inline Value I(int64_t number) { return Value::Integer(number); }

// The date of the issue's records, and dates before and after it.
constexpr double kIssueDate = 39330.5;

// A cheat of the console issue table "kons" for `title` on `system`, dated the issue's day.
inline Row IssueConsoleRow(const std::string& title, const std::string& system) {
  return {{"Titel", T(title)}, {"Text", T(title + " issue")}, {"Date", D(kIssueDate)},
          {"Seite", T("70")},  {"System", T(system)},         {"art", T("Cheat")}};
}
constexpr double kOlder = 39300.25;
constexpr double kNewer = 39400.75;

inline Columns IssueCheatColumns() {
  return {{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}, {"Seite", 'S', 11}};
}
inline Columns IssueConsoleColumns() {
  Columns c = IssueCheatColumns();
  c.push_back({"System", 'S', 31});
  c.push_back({"art", 'S', 21});
  return c;
}
inline Columns NoFlagColumns() {
  return {{"NoteFlag", 'S', 4}, {"FileFlag", 'S', 4}, {"Graphicflag", 'S', 4}};
}
inline Columns Join(Columns a, const Columns& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Columns Cheat2001Columns() {
  return {{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}, {"Flag", 'S', 3}};
}
inline Columns New2001Columns() { return {{"Titel", 'S', 81}, {"Text", 'M'}}; }

inline Columns Cheat2002v1Columns() {
  return Join({{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}, {"UDate", 'D'}, {"Flag", 'S', 3}},
              Join(NoFlagColumns(), {{"wieoft", 'I'}}));
}
inline Columns Walk2002v1Columns() {
  return Join({{"Titel", 'S', 81}, {"Text", 'M'}}, Join(NoFlagColumns(), {{"wieoft", 'I'}}));
}
inline Columns Konsole2002v1Columns() {
  return Join({{"Titel", 'S', 81},
               {"Text", 'M'},
               {"System", 'S', 31},
               {"art", 'S', 21},
               {"Date", 'D'},
               {"EDate", 'D'}},
              Join(NoFlagColumns(), {{"wieoft", 'I'}}));
}
inline Columns Cheat2002v2Columns() {
  return Join({{"Titel", 'S', 81},
               {"Text", 'M'},
               {"Date", 'D'},
               {"FDate", 'F'},
               {"UDate", 'D'},
               {"FUDate", 'F'},
               {"Flag", 'S', 3}},
              Join(NoFlagColumns(), {{"wieoft", 'I'}, {"favorit", 'I'}, {"rate", 'I'}}));
}
inline Columns Walk2002v2Columns() {
  return Join({{"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}},
              Join(NoFlagColumns(), {{"wieoft", 'I'}, {"favorit", 'I'}}));
}
inline Columns Konsole2002v2Columns() {
  return Join({{"Titel", 'S', 81},
               {"Text", 'M'},
               {"System", 'S', 31},
               {"art", 'S', 21},
               {"Date", 'D'},
               {"FDate", 'F'},
               {"UDate", 'D'},
               {"FUDate", 'F'}},
              Join(NoFlagColumns(), {{"rate", 'I'}, {"wieoft", 'I'}, {"favorit", 'I'}}));
}

// The .edb tables "cheat" and "walk"; "konsole" adds system, kind and two date-times.
inline Columns EdbCheatColumns() {
  return {{"Titel", 'S', 81},   {"Text", 'M'},         {"ADate", 'F'},
          {"UDate", 'F'},       {"Flag", 'I'},         {"NoteFlag", 'S', 4},
          {"FileFlag", 'S', 4}, {"FileFlag1", 'S', 4}, {"Graphicflag", 'S', 4},
          {"wieoft", 'I'},      {"favorit", 'I'},      {"rate", 'I'},
          {"Seite", 'S', 11}};
}
inline Columns EdbKonsoleColumns() {
  return Join(EdbCheatColumns(),
              {{"System", 'S', 31}, {"art", 'S', 21}, {"Datum", 'D'}, {"Datumup", 'D'}});
}
inline Columns EdbUpdateColumns() { return {{"Issue", 'S', 41}, {"Ok", 'S', 4}}; }

inline std::vector<MemoryDataset::FieldDef> MemoryFields(const Columns& columns) {
  std::vector<MemoryDataset::FieldDef> fields;
  for (const Column& c : columns) fields.push_back({c.name, mti::KindOfType(c.type), c.size});
  return fields;
}

inline std::vector<Value> InFieldOrder(Dataset& table, const Row& row) {
  std::vector<Value> values(static_cast<size_t>(table.FieldCount()));
  for (const auto& [name, value] : row) {
    Field& field = table.FieldByName(name);
    for (int i = 0; i < table.FieldCount(); ++i) {
      if (&table.FieldAt(i) == &field) values[static_cast<size_t>(i)] = value;
    }
  }
  return values;
}

// Every record of a dataset as rows, in the dataset's order.
inline std::vector<Row> ReadRows(Dataset& table) {
  bool was_open = table.Active();
  if (!was_open) table.Open();
  std::vector<Row> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    Row row;
    for (int i = 0; i < table.FieldCount(); ++i) {
      if (!table.FieldAt(i).IsNull()) row[table.FieldAt(i).Name()] = table.FieldAt(i).GetValue();
    }
    rows.push_back(row);
  }
  if (!was_open) table.Close();
  return rows;
}

// Where the tables of a test live: memory tables behind FakeBaseTables, or .mti files
// behind FileBaseTables. Paths are the tables' .mti paths in both.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string IssueFolder() const = 0;
  virtual std::string BaseFolder() const = 0;
  virtual void Create(const std::string& path, const Columns& columns,
                      const std::vector<Row>& rows) = 0;
  virtual std::vector<Row> Read(const std::string& path) = 0;
  virtual BaseTables& Tables() = 0;
};

class MemoryBackend : public Backend {
 public:
  MemoryBackend() : tables_("/issue/") {}
  std::string IssueFolder() const override { return "/issue/"; }
  std::string BaseFolder() const override { return "/base/"; }
  void Create(const std::string& path, const Columns& columns,
              const std::vector<Row>& rows) override {
    RecordingDataset& table = tables_.Add(path, MemoryFields(columns));
    for (const Row& row : rows) table.AddRecord(InFieldOrder(table, row));
  }
  std::vector<Row> Read(const std::string& path) override { return ReadRows(tables_.Get(path)); }
  BaseTables& Tables() override { return tables_; }
  FakeBaseTables& fake() { return tables_; }

 private:
  FakeBaseTables tables_;
};

class MtiFileBackend : public Backend {
 public:
  // The issue and base folders under the given names (UTF-8).
  explicit MtiFileBackend(const std::string& issue = "issue", const std::string& base = "base")
      : issue_(folder_.path() + "/" + issue + "/"),
        base_(folder_.path() + "/" + base + "/"),
        tables_(issue_) {
    std::filesystem::create_directories(IssueFolder());
    std::filesystem::create_directories(BaseFolder());
  }
  std::string IssueFolder() const override { return issue_; }
  std::string BaseFolder() const override { return base_; }
  // A table with a case-sensitive primary index on the title (and the system, when it has one).
  void Create(const std::string& path, const Columns& columns,
              const std::vector<Row>& rows) override {
    mti::TableSchema schema;
    for (const Column& c : columns) {
      mti::TableSchemaField field;
      field.name = c.name;
      field.type = c.type;
      field.size = c.size;
      schema.fields.push_back(field);
    }
    std::vector<std::string> key = {columns[0].name};
    for (const Column& c : columns) {
      if (c.name == "System") key.push_back("System");
    }
    schema.indexes = {{"Primary", key, mti::kIndexPrimary}};
    mti::CreateTable(path, schema);
    mti::TMiniTable table;
    table.SetTableName(path);
    table.Open();
    for (const Row& row : rows) {
      table.Append();
      for (const auto& [name, value] : row) table.FieldByName(name).SetValue(value);
      table.Post();
    }
    table.Close();
  }
  std::vector<Row> Read(const std::string& path) override {
    mti::TMiniTable table;
    table.SetTableName(path);
    return ReadRows(table);
  }
  BaseTables& Tables() override { return tables_; }

 private:
  ScratchFolder folder_;
  std::string issue_;
  std::string base_;
  FileBaseTables tables_;
};

enum class BackendKind { kMemory, kMtiFiles };

inline std::unique_ptr<Backend> MakeBackend(BackendKind kind) {
  if (kind == BackendKind::kMemory) return std::make_unique<MemoryBackend>();
  return std::make_unique<MtiFileBackend>();
}

inline std::string BackendName(const ::testing::TestParamInfo<BackendKind>& info) {
  return info.param == BackendKind::kMemory ? "Memory" : "MtiFiles";
}

// The rows of `rows` whose title (and system, when given) is exactly the one asked for.
inline std::vector<Row> RowsWith(const std::vector<Row>& rows, const std::string& title,
                                 const std::string& system = "") {
  std::vector<Row> found;
  for (const Row& row : rows) {
    auto t = row.find("Titel");
    if (t == row.end() || t->second.AsText() != title) continue;
    if (!system.empty()) {
      auto s = row.find("System");
      if (s == row.end() || s->second.AsText() != system) continue;
    }
    found.push_back(row);
  }
  return found;
}

// The one row with that title (and system); fails the test when there is not exactly one.
inline Row RowWith(const std::vector<Row>& rows, const std::string& title,
                   const std::string& system = "") {
  std::vector<Row> found = RowsWith(rows, title, system);
  EXPECT_EQ(found.size(), 1u) << title << " " << system;
  return found.empty() ? Row() : found.front();
}

// A field of a row as text ("" when empty).
inline std::string Text(const Row& row, const std::string& field) {
  auto found = row.find(field);
  return found == row.end() ? std::string() : found->second.AsText();
}
inline double Number(const Row& row, const std::string& field) {
  auto found = row.find(field);
  return found == row.end() ? 0.0 : found->second.AsFloat();
}
inline bool Has(const Row& row, const std::string& field) { return row.count(field) > 0; }

}  // namespace hintarium::transfer_test
