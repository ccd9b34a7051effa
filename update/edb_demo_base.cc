/*
 * Builds a new encrypted "hintarium.edb" base for tests and demos. CreateEdbBase first checks that
 * each given record names one of the three content tables and that no base file exists. It then
 * opens a TEasyDatabase under its own database and session names, creates four tables from field
 * lists, and fills them. Each table is filled through a DemoTable, which opens a TEasyTable under
 * those same names and closes it when it leaves scope, so one table is closed before the next one
 * opens. Each table gets the invented rows from Invented first, then the caller's records for it,
 * all written by AppendRecord.
 */
#include "update/edb_demo_base.h"

#include <filesystem>

#include "data/exception.h"
#include "edb/container/easy_database.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "platform/file_io.h"
#include "update/base_file_name.h"

namespace hintarium {

using edb::CreateTables;
using edb::eftDateTime;
using edb::eftFloat;
using edb::eftInteger;
using edb::eftMemo;
using edb::eftString;
using edb::TEasyDatabase;
using edb::TEasyTable;
using edb::TFieldDefinition;
using edb::TTableSchema;

namespace {

// Its own name, so that it never meets the database the bases are opened through.
constexpr const char kDatabaseName[] = "hintariumdemo";
constexpr const char kSessionName[] = "Default";

// The thirteen fields shared by "cheat" and "walk", which "konsole" also starts from. The third
// value is nonzero only for the string fields.
std::vector<TFieldDefinition> CheatFields() {
  return {{"Titel", eftString, 80, false},      {"Text", eftMemo, 0, false},
          {"ADate", eftFloat, 0, false},        {"UDate", eftFloat, 0, false},
          {"Flag", eftInteger, 0, false},       {"NoteFlag", eftString, 3, false},
          {"FileFlag", eftString, 3, false},    {"FileFlag1", eftString, 3, false},
          {"Graphicflag", eftString, 3, false}, {"wieoft", eftInteger, 0, false},
          {"favorit", eftInteger, 0, false},    {"rate", eftInteger, 0, false},
          {"Seite", eftString, 10, false}};
}

// The four console fields go after the shared ones, so the shared fields keep the same order in
// all three tables.
std::vector<TFieldDefinition> KonsoleFields() {
  std::vector<TFieldDefinition> fields = CheatFields();
  fields.push_back({"System", eftString, 30, false});
  fields.push_back({"art", eftString, 20, false});
  fields.push_back({"Datum", eftDateTime, 0, false});
  fields.push_back({"Datumup", eftDateTime, 0, false});
  return fields;
}

TTableSchema Schema(const std::string& name, std::vector<TFieldDefinition> fields) {
  TTableSchema schema;
  schema.Name = name;
  schema.Fields = std::move(fields);
  return schema;
}

void Set(Dataset& table, const std::string& field, const Value& value) {
  table.FieldByName(field).SetValue(value);
}

// Writes one full row. Fields a record does not carry get fixed values: "Flag" 1, the four flag
// texts "No", the three counters 0 and "Seite" "3". "Text" is the title plus " base", which the
// transfer tests compare against to tell a kept text from a replaced one. Append starts the row
// and Post stores it, so every Set must come between them.
void AppendRecord(Dataset& table, const EdbBaseRecord& record) {
  table.Append();
  Set(table, "Titel", Value::Text(record.title));
  Set(table, "Text", Value::Text(record.title + " base"));
  Set(table, "ADate", Value::Float(record.date));
  // An update date of 0 writes nothing, so "UDate" stays empty rather than holding 0.
  if (record.update_date != 0) Set(table, "UDate", Value::Float(record.update_date));
  Set(table, "Flag", Value::Integer(1));
  for (const char* flag : {"NoteFlag", "FileFlag", "FileFlag1", "Graphicflag"})
    Set(table, flag, Value::Text("No"));
  for (const char* count : {"wieoft", "favorit", "rate"}) Set(table, count, Value::Integer(0));
  Set(table, "Seite", Value::Text("3"));
  // Only "konsole" has these fields. "art" is always "Cheat", and "Datum" gets the same day number
  // as "ADate".
  if (record.table == "konsole") {
    Set(table, "System", Value::Text(record.system));
    Set(table, "art", Value::Text("Cheat"));
    Set(table, "Datum", Value::DateTime(record.date));
  }
  table.Post();
}

// Made-up records, dated before any issue of the program.
std::vector<EdbBaseRecord> Invented(const std::string& table, int count) {
  // Because i starts at 1, i % 5 gives "Playstation 2" to record 1 and "Playstation 1" to record
  // 5. The system is written only for "konsole".
  static const char* const kSystems[] = {"Playstation 1", "Playstation 2", "Nintendo 64",
                                         "Gamecube", "Xbox"};
  // Any table other than "cheat" and "walk" gets the console prefix, so record 2 of "konsole" is
  // titled "Console game 2".
  const char* prefix = table == "cheat"  ? "Game "
                       : table == "walk" ? "Walkthrough "
                                         : "Console game ";
  std::vector<EdbBaseRecord> records;
  for (int i = 1; i <= count; ++i) {
    EdbBaseRecord record;
    record.table = table;
    record.title = prefix + std::to_string(i);
    record.system = kSystems[i % 5];
    // Record i is dated i days after the base day, so the invented records are one day apart in
    // order.
    record.date = 37622.5 + i;  // from January 2003 on
    records.push_back(record);
  }
  return records;
}

// Keeps one table of the demo database open for a scope. The destructor closes it, also when an
// append throws.
class DemoTable {
 public:
  explicit DemoTable(const std::string& name) {
    table_.SetSessionName(kSessionName);
    table_.SetDatabaseName(kDatabaseName);
    table_.SetTableName(name);
    table_.SetAutoIndexes(false);
    table_.Open();
  }
  ~DemoTable() { table_.Close(); }
  Dataset& table() { return table_; }

 private:
  TEasyTable table_;
};

// The table gets invented_records made-up rows first, then the records whose table equals name, in
// their given order. With 0 and an empty list the table stays empty.
void Fill(const std::string& name, int invented_records,
          const std::vector<EdbBaseRecord>& records) {
  DemoTable table(name);
  for (const EdbBaseRecord& record : Invented(name, invented_records))
    AppendRecord(table.table(), record);
  for (const EdbBaseRecord& record : records) {
    if (record.table == name) AppendRecord(table.table(), record);
  }
}

}  // namespace

void CreateEdbBase(const std::string& folder, const std::string& password, int invented_records,
                   const std::vector<EdbBaseRecord>& records) {
  // Every record is checked before the file is looked at or a folder is made, so a bad table name
  // leaves the disk as it was.
  for (const EdbBaseRecord& record : records) {
    if (record.table != "cheat" && record.table != "walk" && record.table != "konsole") {
      throw Exception("No base table \"" + record.table + "\" for a made-up record");
    }
  }
  std::string file = BaseFileName(folder, "hintarium.edb");
  // An existing base ends the call before anything is opened, so the file keeps its bytes.
  if (SystemFileIo().Exists(file)) throw Exception("The base \"" + file + "\" already exists");
  if (!folder.empty()) std::filesystem::create_directories(folder);

  // database is declared before the DemoTable below, so that table is closed before the database
  // object is destroyed.
  TEasyDatabase database("EdbDemoBase");
  database.SetSessionName(kSessionName);
  database.SetDatabaseName(kDatabaseName);
  database.SetDatabaseFileName(file);
  database.SetPassword(password);
  database.Open();
  // All four tables are created on the open database's handle before any DemoTable opens one of
  // them by name.
  CreateTables(*database.Handle(),
               {Schema("cheat", CheatFields()), Schema("walk", CheatFields()),
                Schema("konsole", KonsoleFields()),
                Schema("update", {{"Issue", eftString, 40, false}, {"Ok", eftString, 3, false}})});
  for (const char* name : {"cheat", "walk", "konsole"}) Fill(name, invented_records, records);
  // "update" gets a single row naming the earlier issue. A later transfer keeps this row and adds
  // its own issue after it.
  DemoTable update("update");
  update.table().Append();
  Set(update.table(), "Issue", Value::Text("Hintarium 08/2006"));
  Set(update.table(), "Ok", Value::Text("Yes"));
  update.table().Post();
}

}  // namespace hintarium
