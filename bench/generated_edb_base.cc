/*
 * Writes the .edb form of a generated search base and appends single cheat records to it. EdbBase
 * keeps the container database hintarium.edb open under a password for as long as it lives;
 * WriteEdbBase creates every table of the base in one CreateTables call before filling each
 * through TTableAccess, and AppendEdbCheat reopens the container for each record.
 */
#include <filesystem>

#include "bench/generated_bases.h"
#include "edb/container/open_database.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"

namespace hintarium::bench {

using edb::CreateTables;
using edb::eftFloat;
using edb::eftMemo;
using edb::eftString;
using edb::OpenDatabase;
using edb::TTableAccess;
using edb::TTableClientSettings;
using edb::TTableSchema;

namespace {

// The database of an .edb base, open while the object lives.
struct EdbBase {
  // The folder is joined to the file name as is, so it has to end with a separator.
  EdbBase(const search::IndexedBase& base, const std::string& password)
      : database("SearchBench", base.folder + "hintarium.edb", password, false) {}
  OpenDatabase database;
};

// Sets memo compression only, no table encryption or password, matching the schemas WriteEdbBase
// creates.
TTableClientSettings EdbClient() {
  TTableClientSettings settings;
  settings.BLOBCompression = 1;
  return settings;
}

// UDate is left unset; System is given only for console tables, the only ones with that field.
void AppendEdbRecord(TTableAccess& table, const GeneratedRecord& r, bool console) {
  std::vector<std::pair<std::string, Value>> values = {{"Titel", Value::Text(r.title)},
                                                       {"Text", Value::Text(r.text)},
                                                       {"ADate", Value::Float(r.date)}};
  if (console) values.push_back({"System", Value::Text(r.system)});
  table.Append(values);
}

}  // namespace

void WriteEdbBase(const search::IndexedBase& base, const std::string& password, int per_base,
                  std::mt19937& rng) {
  // The folder must exist before the container file inside it is opened.
  std::filesystem::create_directories(base.folder);
  EdbBase db(base, password);
  std::vector<TTableSchema> schemas;
  for (const search::IndexedTable& spec : base.tables) {
    TTableSchema schema;
    schema.Name = spec.name;
    schema.BLOBCompression = 1;
    schema.Fields = {{"Titel", eftString, 80, false},
                     {"Text", eftMemo, 0, false},
                     {"ADate", eftFloat, 0, false},
                     {"UDate", eftFloat, 0, false}};
    if (spec.kind == search::RecordKind::kConsole)
      schema.Fields.push_back({"System", eftString, 30, false});
    schemas.push_back(schema);
  }
  CreateTables(db.database.Manager(), schemas);
  for (const search::IndexedTable& spec : base.tables) {
    TTableAccess table(db.database.Manager(), spec.name, EdbClient());
    const bool console = spec.kind == search::RecordKind::kConsole;
    // Each table gets its share from RecordsOf, all drawn from one generator in table order.
    for (int i = 0; i < RecordsOf(base, spec.kind, per_base); ++i) {
      AppendEdbRecord(table, MakeGeneratedRecord(rng, console), console);
    }
  }
}

void AppendEdbCheat(const search::IndexedBase& base, const std::string& password,
                    const GeneratedRecord& record) {
  // Opens the container anew for each record, so every call includes opening it; the base needs a
  // table named "cheat".
  EdbBase db(base, password);
  TTableAccess table(db.database.Manager(), "cheat", EdbClient());
  AppendEdbRecord(table, record, false);
}

}  // namespace hintarium::bench
