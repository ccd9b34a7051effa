// Damages a copy of a small valid database by a recipe read from the input (byte flips in the
// container file, truncations, swapped pages, and writes and truncations of the table's
// files through the container) and rebuilds its table. A rebuild may stop with a message;
// when it finishes, the rebuilt table must pass every check of `edb check`, hold as many
// records as it reports saved, and the damaged table's files must be as they were.

#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "edb/container/container_check.h"
#include "edb/container/container_salvage.h"
#include "edb/container/easy_database.h"
#include "edb/container/single_file_system.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/table_access.h"
#include "edb/tables/table_rebuild.h"
#include "fuzz/fixture_folder.h"

namespace {

using namespace hintarium;
using hintarium::edb::BlobStorageOf;
using hintarium::edb::CheckContainer;
using hintarium::edb::CheckTableData;
using hintarium::edb::CreateTables;
using hintarium::edb::eftInteger;
using hintarium::edb::eftMemo;
using hintarium::edb::eftString;
using hintarium::edb::fmOpenReadWrite;
using hintarium::edb::fmShareDenyWrite;
using hintarium::edb::IndexListOf;
using hintarium::edb::kNormalPageSize;
using hintarium::edb::kNormalPagesPerExtent;
using hintarium::edb::RebuildEdbTable;
using hintarium::edb::TContainerSalvage;
using hintarium::edb::TEasyDatabase;
using hintarium::edb::TEasyDatabaseManager;
using hintarium::edb::TESingleFileSystem;
using hintarium::edb::TRebuildReport;
using hintarium::edb::TTableAccess;
using hintarium::edb::TTableClientSettings;
using hintarium::edb::TTableSchema;

constexpr char kPassword[] = "fuzzpw";
constexpr char kTablePassword[] = "tablepw";
constexpr int32_t kPage = kNormalPageSize;
const char* const kFiles[] = {"cheat.dat", "cheat.idx", "cheat.bif", "cheat.bdf"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Database {
  Database(const std::string& file) : database("RebuildFuzz") {
    database.SetDatabaseName("RebuildFuzz");
    database.SetDatabaseFileName(file);
    database.SetPassword(kPassword);
    database.Open();
  }
  ~Database() { database.Close(); }
  TEasyDatabaseManager& Manager() { return *database.Handle(); }
  TEasyDatabase database;
};

// The valid database: an encrypted table with 40 records, memos at level 1 (some of several
// blocks) and a user index, in an encrypted container.
struct Fixture {
  Fixture() {
    dir = fuzz::FixtureFolder();
    const std::string base = dir + "/base.edb";
    {
      Database db(base);
      TTableSchema schema;
      schema.Name = "cheat";
      schema.Encrypted = true;
      schema.Password = kTablePassword;
      schema.BLOBCompression = 1;
      schema.Fields = {{"Titel", eftString, 20, false},
                       {"Zahl", eftInteger, 0, false},
                       {"Text", eftMemo, 0, false}};
      schema.Indexes = {{"ByTitle", "Titel", "", "", 8}};
      CreateTables(db.Manager(), {schema});
      TTableClientSettings client;
      client.Password = kTablePassword;
      client.Encrypted = true;
      TTableAccess table(db.Manager(), "cheat", client);
      for (int i = 0; i < 40; ++i) {
        std::string memo;
        for (int k = 0; k < (i % 4 == 0 ? 400 : 3 * (i % 3)); ++k)
          memo += std::to_string(i * 7919 + k);
        table.Append({{"Titel", Value::Text("Spiel " + std::to_string(i % 9))},
                      {"Zahl", Value::Integer(i)},
                      {"Text", memo.empty() ? Value() : Value::Bytes("")}});
        BlobStorageOf(table.Manager()).WriteBLOBValue(memo, 2, table.RecordCount() - 1);
      }
      table.Delete(3);
    }
    image = ReadFile(base);
    std::filesystem::remove(base);
    copy = dir + "/copy.edb";
    out = dir + "/out.edb";
  }
  std::string dir, image, copy, out;
};

// Reads the input a few bytes at a time; zeros once it is used up.
struct Recipe {
  const uint8_t* data;
  size_t size;
  uint32_t Take(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value = value << 8 | (size > 0 ? *data : 0);
      if (size > 0) ++data, --size;
    }
    return value;
  }
};

// Writes or truncates one of the table's files through the container (its pages stay sound).
void ChangeInnerFile(const std::string& container, const std::string& file, bool truncate,
                     uint32_t offset, uint8_t value) {
  try {
    TESingleFileSystem sfs(container, -1, kNormalPagesPerExtent, kNormalPageSize, "", "", kPassword,
                           false, fmOpenReadWrite | fmShareDenyWrite);
    int32_t handle = sfs.FileOpen(file, fmOpenReadWrite | fmShareDenyWrite);
    if (handle < 0) return;
    const int64_t size = sfs.FileSize(handle);
    if (size > 0) {
      if (truncate) {
        sfs.FileSetSize(handle, offset % size);
      } else {
        char byte = static_cast<char>(value);
        sfs.FileSeek(handle, 0, offset % size);
        sfs.FileWrite(handle, &byte, 1);
      }
    }
    sfs.FileClose(handle);
  } catch (const std::exception&) {
    // a container the earlier steps spoiled: nothing to change
  }
}

void Damage(const Fixture& f, Recipe& recipe) {
  std::string bytes = f.image;
  std::vector<std::pair<int, std::vector<uint32_t>>> inner;
  for (int step = 0; step < 8 && recipe.size > 0; ++step) {
    const uint8_t op = static_cast<uint8_t>(recipe.Take(1));
    const int64_t pages = (static_cast<int64_t>(bytes.size()) - 280) / kPage;
    switch (op % 5) {
      case 0: {  // flip bits of one byte
        const uint32_t at = recipe.Take(3);
        const uint8_t mask = static_cast<uint8_t>(recipe.Take(1));
        if (!bytes.empty()) bytes[at % bytes.size()] ^= static_cast<char>(mask == 0 ? 1 : mask);
        break;
      }
      case 1: {  // truncate the container file
        const uint32_t at = recipe.Take(3);
        if (!bytes.empty())
          bytes.resize(bytes.size() - at % std::min<size_t>(bytes.size(), 3 * kPage));
        break;
      }
      case 2: {  // swap two pages
        const uint32_t a = recipe.Take(1), b = recipe.Take(1);
        if (pages >= 2) {
          const size_t pa = 280 + (a % pages) * kPage, pb = 280 + (b % pages) * kPage;
          for (int i = 0; i < kPage; ++i) std::swap(bytes[pa + i], bytes[pb + i]);
        }
        break;
      }
      default:  // write a byte into, or truncate, a file of the table
        inner.push_back({op, {recipe.Take(1), recipe.Take(3), recipe.Take(1)}});
        break;
    }
  }
  WriteFile(f.copy, bytes);
  for (const auto& [op, args] : inner) {
    ChangeInnerFile(f.copy, kFiles[args[0] % 4], op % 5 == 4, args[1],
                    static_cast<uint8_t>(args[2]));
  }
}

void Fail(const std::string& what) {
  fprintf(stderr, "rebuilt table fails: %s\n", what.c_str());
  abort();
}

// Every check `edb check` runs, on the rebuilt table.
void CheckRebuilt(const TRebuildReport& report) {
  for (const std::string& fault : CheckContainer(report.Container, kPassword)) Fail(fault);
  Database db(report.Container);
  for (const std::string& fault : CheckTableData(db.Manager(), report.Table, kTablePassword))
    Fail(fault);
  TTableClientSettings client;
  client.Password = kTablePassword;
  client.Encrypted = true;
  client.ReadOnly = true;
  TTableAccess table(db.Manager(), report.Table, client);
  if (table.RecordCount() != report.RecordsSaved)
    Fail("record count differs from the records saved");
  for (const std::string& fault : IndexListOf(table.Manager()).Check()) Fail(fault);
  for (const std::string& fault : BlobStorageOf(table.Manager()).Check()) Fail(fault);
}

std::vector<std::string> TableFiles(const std::string& container) {
  std::vector<std::string> files;
  try {
    TContainerSalvage source(container, kPassword);
    for (const char* name : kFiles) files.push_back(source.Read(name).Bytes);
  } catch (const std::exception&) {
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  Recipe recipe{data, size};
  const bool in_place = (recipe.Take(1) & 1) != 0;
  std::filesystem::remove(fixture.out);
  Damage(fixture, recipe);
  const std::vector<std::string> before =
      in_place ? TableFiles(fixture.copy) : std::vector<std::string>();
  TRebuildReport report;
  try {
    report = RebuildEdbTable(
        {fixture.copy, "cheat", kPassword, kTablePassword, in_place ? "" : fixture.out});
  } catch (const std::exception&) {
    return 0;  // stopped with a message
  }
  CheckRebuilt(report);
  if (in_place && TableFiles(fixture.copy) != before) Fail("the damaged table's files changed");
  return 0;
}
