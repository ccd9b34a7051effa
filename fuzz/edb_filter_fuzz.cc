// Parses arbitrary filter texts against a small .edb table and evaluates them, once over a
// table without indexes and once over the same records with fitting indexes: both must admit
// the same records, and testing each record alone must agree with the set evaluation.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "edb/container/easy_database.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "fuzz/fixture_folder.h"

namespace {

using namespace hintarium;
using hintarium::edb::CreateTables;
using hintarium::edb::eftBoolean;
using hintarium::edb::eftBytes;
using hintarium::edb::eftDate;
using hintarium::edb::eftDateTime;
using hintarium::edb::eftFloat;
using hintarium::edb::eftInteger;
using hintarium::edb::eftLargeint;
using hintarium::edb::eftSmallint;
using hintarium::edb::eftString;
using hintarium::edb::eftWideString;
using hintarium::edb::MakeDatasetFilter;
using hintarium::edb::TDatasetFilter;
using hintarium::edb::TEasyDatabase;
using hintarium::edb::TEasyDataManager;
using hintarium::edb::TTableAccess;
using hintarium::edb::TTableClientSettings;
using hintarium::edb::TTableSchema;

// Both tables get the same ten fields. Only the indexed one adds AutoIndexes and the index "Mix"
// over "Zahl;Titel", so the two tables differ only in what a filter can use for lookups.
TTableSchema Schema(const std::string& name, bool indexed) {
  TTableSchema schema;
  schema.Name = name;
  schema.Fields = {{"Titel", eftString, 12, false},  {"W", eftWideString, 12, false},
                   {"Zahl", eftInteger, 0, false},   {"Klein", eftSmallint, 0, false},
                   {"Ja", eftBoolean, 0, false},     {"F", eftFloat, 0, false},
                   {"Tag", eftDate, 0, false},       {"Wann", eftDateTime, 0, false},
                   {"Gross", eftLargeint, 0, false}, {"Roh", eftBytes, 4, false}};
  if (indexed) {
    schema.AutoIndexes = true;
    schema.Indexes = {{"Mix", "Zahl;Titel", "", "", 0}};
  }
  return schema;
}

// Two tables "plain" and "indexed" with the same twenty records in a directory database.
struct Fixture {
  Fixture() : database("FilterFuzz") {
    dir = fuzz::FixtureFolder();
    database.SetDatabaseName(dir);
    database.Open();
    CreateTables(*database.Handle(), {Schema("plain", false), Schema("indexed", true)});
    // Both tables stay open for the process lifetime, which is why ~Fixture resets them before
    // Close.
    plain = std::make_unique<TTableAccess>(*database.Handle(), "plain", TTableClientSettings());
    indexed = std::make_unique<TTableAccess>(*database.Handle(), "indexed", TTableClientSettings());
    // The titles include an empty string, mixed case and the characters % and _ for pattern
    // matching.
    const char* titles[] = {"Abc", "ab", "", "Xyz", "a%b", "A_c", "abc", "Zz"};
    // Twenty records, none of which sets Roh. Zahl is null when i % 5 == 4 and otherwise i % 4 -
    // 1, so i = 4 gives null and i = 5 gives 0. Ja is null when i % 3 == 2, and Tag is null when i
    // % 6 == 5. Klein runs from -9000 to 10000 in steps of 1000. Gross is 1 << 3i, up to 1 << 57
    // at i = 19.
    for (int i = 0; i < 20; ++i) {
      std::vector<std::pair<std::string, Value>> values = {
          {"Titel", Value::Text(titles[i % 8])},
          {"W", Value::Text(titles[(i + 3) % 8])},
          {"Zahl", i % 5 == 4 ? Value() : Value::Integer(i % 4 - 1)},
          {"Klein", Value::Integer(i * 1000 - 9000)},
          {"Ja", i % 3 == 2 ? Value() : Value::Boolean(i % 2 == 0)},
          {"F", Value::Float(i * 0.25 - 2)},
          {"Tag", i % 6 == 5 ? Value() : Value::DateTime(38960 + i % 4)},
          {"Wann", Value::DateTime(38960 + i * 0.125)},
          {"Gross", Value::Integer(int64_t{1} << (i * 3))}};
      // The same values go into both tables in the same order, so record numbers match between
      // them.
      plain->Append(values);
      indexed->Append(values);
    }
  }
  ~Fixture() {
    plain.reset();
    indexed.reset();
    database.Close();
  }

  TEasyDatabase database;
  std::string dir;
  std::unique_ptr<TTableAccess> plain, indexed;
};

// Evaluates the filter over the whole table, then reads each record's raw image and requires
// Matches on it to agree with the set result. A wrong result length or any disagreement aborts,
// which the fuzzer reports as a crash.
std::vector<bool> Run(TEasyDataManager& table, const std::string& text, unsigned options,
                      bool for_find) {
  std::unique_ptr<TDatasetFilter> filter = MakeDatasetFilter(table, text, options, for_find);
  std::vector<bool> admitted = filter->Evaluate();
  if (admitted.size() != static_cast<size_t>(table.RecordCount())) abort();
  // The buffer is sized by the table layout's record size, which ReadRecord fills.
  std::vector<uint8_t> image(static_cast<size_t>(table.Layout().RecordSize()));
  for (int32_t record = 0; record < table.RecordCount(); ++record) {
    table.ReadRecord(record, image.data());
    if (filter->Matches(image.data()) != admitted[static_cast<size_t>(record)]) abort();
  }
  return admitted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fixture lives on the heap and is deleted by an atexit handler, so the tables are closed
  // and the database shut at process exit. The lambda runs once, on the first call.
  static Fixture* fixture = [] {
    static Fixture* made = new Fixture();
    std::atexit([] { delete made; });
    return made;
  }();
  if (size == 0) return 0;
  // Byte 0 holds the options in its two low bits and for_find in bit 2; for example, 0x06 gives
  // options 2 with for_find set. The remaining bytes are the filter text.
  const unsigned options = data[0] & 3;
  const bool for_find = (data[0] & 4) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<bool> plain, indexed;
  // If both runs throw, both vectors stay empty and compare equal, so a filter both tables reject
  // is accepted.
  bool plain_failed = false, indexed_failed = false;
  try {
    plain = Run(fixture->plain->Manager(), text, options, for_find);
  } catch (const std::exception&) {
    plain_failed = true;
  }
  try {
    indexed = Run(fixture->indexed->Manager(), text, options, for_find);
  } catch (const std::exception&) {
    indexed_failed = true;
  }
  // Aborts when only one table rejects the filter or when the admitted records differ.
  if (plain_failed != indexed_failed || plain != indexed) abort();
  return 0;
}
