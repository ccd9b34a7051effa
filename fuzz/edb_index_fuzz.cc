// Opens .edb tables whose index file (.idx) holds arbitrary bytes, walks every index,
// checks the arrays and changes records so that the indexes are maintained.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "edb/container/easy_database.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_access.h"
#include "fuzz/fixture_folder.h"

namespace {

using namespace hintarium;
using hintarium::edb::CreateTables;
using hintarium::edb::eftBCD;
using hintarium::edb::eftBoolean;
using hintarium::edb::eftBytes;
using hintarium::edb::eftCurrency;
using hintarium::edb::eftDate;
using hintarium::edb::eftDateTime;
using hintarium::edb::eftFloat;
using hintarium::edb::eftInteger;
using hintarium::edb::eftLargeint;
using hintarium::edb::eftSmallint;
using hintarium::edb::eftString;
using hintarium::edb::eftTime;
using hintarium::edb::eftWideString;
using hintarium::edb::eftWord;
using hintarium::edb::IndexListOf;
using hintarium::edb::TEasyDatabase;
using hintarium::edb::TEasyDatabaseManager;
using hintarium::edb::TIndexList;
using hintarium::edb::TTableAccess;
using hintarium::edb::TTableClientSettings;
using hintarium::edb::TTableSchema;

// A directory database with a table of twelve records over fields of many types.
struct Fixture {
  // Builds table t with fourteen fields, AutoIndexes and the index "Mix", then appends twelve
  // records. The access object lives in its own block so the table is closed before its files are
  // read. The .dat bytes and the first four bytes of .idx are kept for later runs.
  Fixture() : database("IndexFuzz") {
    dir = fuzz::FixtureFolder();
    database.SetDatabaseName(dir);
    database.Open();
    TTableSchema schema;
    schema.Name = "t";
    schema.Fields = {{"Titel", eftString, 20, false},  {"W", eftWideString, 10, false},
                     {"Zahl", eftInteger, 0, false},   {"Klein", eftSmallint, 0, false},
                     {"Wort", eftWord, 0, false},      {"Ja", eftBoolean, 0, false},
                     {"F", eftFloat, 0, false},        {"Geld", eftCurrency, 0, false},
                     {"Bcd", eftBCD, 0, false},        {"Tag", eftDate, 0, false},
                     {"Zeit", eftTime, 0, false},      {"Wann", eftDateTime, 0, false},
                     {"Gross", eftLargeint, 0, false}, {"Roh", eftBytes, 4, false}};
    schema.AutoIndexes = true;
    schema.Indexes = {{"Mix", "Zahl;Titel;Wann", "Titel", "zahl", 0}};
    CreateTables(*database.Handle(), {schema});
    {
      TTableAccess table(*database.Handle(), "t", TTableClientSettings());
      for (int i = 0; i < 12; ++i) {
        // Titel cycles 'a' to 'e', Zahl is i % 4, F is i * 0.5 and Wann is 40000 + i; the other
        // fields stay unset.
        table.Append({{"Titel", Value::Text(std::string(1, static_cast<char>('a' + i % 5)))},
                      {"Zahl", Value::Integer(i % 4)},
                      {"F", Value::Float(i * 0.5)},
                      {"Wann", Value::DateTime(40000 + i)}});
      }
    }
    dat = Read("t.dat");
    std::string idx = Read("t.idx");
    // Copies the first four bytes of the written index file into counter, in host byte order.
    std::memcpy(&counter, idx.data(), 4);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string dir;
  TEasyDatabase database;
  std::string dat;
  int32_t counter = 0;
};

void Exercise(TEasyDatabaseManager& database, bool read_only) {
  TTableClientSettings settings;
  settings.ReadOnly = read_only;
  try {
    TTableAccess table(database, "t", settings);
    TIndexList& list = IndexListOf(table.Manager());
    for (int32_t i = 0; i < list.IndexCount(); ++i) {
      list.Array(i);
      // Guarded because RecordCount() - 1 would be -1 on an empty table.
      if (table.RecordCount() > 0) list.FindPosition(i, table.RecordCount() - 1);
    }
    list.Check();
    // Needs more than two records because Update touches record 1 and Delete touches record 0. The
    // second Check then sees the indexes after an update, a delete and an append.
    if (!read_only && table.RecordCount() > 2) {
      table.Update(1, {{"Titel", Value::Text("zz")}, {"Zahl", Value::Integer(-3)}});
      table.Delete(0);
      table.Append({{"Titel", Value::Text("c")}});
      list.Check();
    }
  } catch (const Exception&) {
  }
}

}  // namespace

// Byte 0 holds the flags: bit 0 is read_only and bit 1 is matching_counter. The remaining bytes
// become t.idx; for example, 0x02 followed by ten bytes writes those ten bytes with the first four
// replaced by counter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Fixture fixture;
  if (size < 1) return 0;
  const bool read_only = data[0] & 1;
  const bool matching_counter = data[0] & 2;  // so that the stored arrays are used
  std::string idx(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Inputs shorter than four index bytes are written unchanged.
  if (matching_counter && idx.size() >= 4) std::memcpy(idx.data(), &fixture.counter, 4);
  // Restores .dat because a writable run updates, deletes and appends records.
  fixture.Write("t.dat", fixture.dat);
  fixture.Write("t.idx", idx);
  Exercise(*fixture.database.Handle(), read_only);
  return 0;
}
