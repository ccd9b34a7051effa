// The bytes a session of work leaves in a container file, with the clock, the tick count,
// the memory figure and the random source pinned. The digests were taken from the engine
// before its read and write paths were made faster: a change of any stored byte or of the
// order in which pages are allocated shows here. A change that means to alter the format
// must say so and take new digests. Taken again when empty blob headers came to carry the
// running parts offset, and when memos given to the record writer came to be stored (they
// were dropped before).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/value.h"
#include "edb/container/easy_database.h"
#include "edb/container/file_time.h"
#include "edb/container/password_block.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/system_info.h"
#include "edb/tables/table_access.h"
#include "platform/scratch_folder.h"

namespace hintarium::edb {
namespace {

// Everything outside the engine that reaches its bytes, fixed for one test.
class PinnedWorld {
 public:
  PinnedWorld() {
    SetFileTimeSourceForTesting([] { return uint64_t{127000000000000000}; });
    SetRandomSourceForTesting([this](uint8_t* p, size_t size) {
      for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(Next() >> 24);
    });
    SetTickCountSourceForTesting([this] { return tick_; });
    SetAvailableMemorySourceForTesting([] { return uint64_t{1} << 30; });
  }
  ~PinnedWorld() {
    SetFileTimeSourceForTesting({});
    SetRandomSourceForTesting({});
    SetTickCountSourceForTesting({});
    SetAvailableMemorySourceForTesting({});
  }
  // The clock moves only when the test says so.
  void Advance(uint32_t ms) { tick_ += ms; }
  uint32_t Next() { return seed_ = seed_ * 1103515245u + 12345u; }

 private:
  uint32_t tick_ = 1000;
  uint32_t seed_ = 1;
};

std::string Digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof(text), "%zu:%016llx", bytes.size(),
                static_cast<unsigned long long>(h));
  return text;
}

std::string Title(int i) {
  return "Title " + std::to_string((i * 7919) % 100003) + " of game " + std::to_string(i);
}

std::string Memo(PinnedWorld& world, int i) {
  std::string memo = "Cheat " + std::to_string(i) + ": ";
  int words = 20 + int(world.Next() % 200);
  for (int w = 0; w < words; ++w) memo += "word" + std::to_string(world.Next() % 50) + " ";
  return memo;
}

constexpr char kTable[] = "cheat";
constexpr char kTablePassword[] = "table-pw";

// A session of work on a database: a table crossing the size where the record cache
// changes its shape, appended through the dataset with memos, located by an indexed and an
// unindexed field, edited and deleted between the searches, then reopened and grown.
void Work(PinnedWorld& world, const std::string& file, const std::string& database_password) {
  TEasyDatabase database("StoredBytes");
  database.SetDatabaseName("StoredBytes");
  database.SetDatabaseFileName(file);
  database.SetPassword(database_password);
  database.Open();
  TTableSchema schema;
  schema.Name = kTable;
  schema.Encrypted = true;
  schema.Password = kTablePassword;
  schema.BLOBCompression = 1;
  schema.Fields = {{"Titel", eftString, 80, false},
                   {"Text", eftMemo, 0, false},
                   {"Nr", eftInteger, 0, false},
                   {"System", eftString, 20, false}};
  schema.Indexes = {{"ByTitle", "Titel", "", "", 0}};
  CreateTables(*database.Handle(), {schema});
  {
    TEasyTable table;
    table.SetDatabaseName("StoredBytes");
    table.SetTableName(kTable);
    table.SetPassword(kTablePassword);
    table.Open();
    for (int i = 0; i < 17200; ++i) {
      table.Append();
      table.FieldByName("Titel").SetAsString(Title(i));
      if (i % 4 == 0) table.FieldByName("Text").SetAsString(Memo(world, i));
      table.FieldByName("Nr").SetAsInteger(i);
      table.FieldByName("System").SetAsString("S" + std::to_string(i % 37));
      table.Post();
      world.Advance(i % 3);
    }
    for (int i = 0; i < 240; ++i) {
      int target = int(world.Next() % 17200);
      world.Advance(5);
      if (!table.Locate(i % 2 ? "Titel" : "Nr",
                        {i % 2 ? Value::Text(Title(target)) : Value::Integer(target)}, 0)) {
        continue;
      }
      switch (i % 5) {
        case 0:
          table.Edit();
          table.FieldByName("Titel").SetAsString(Title(target) + " (new)");
          table.FieldByName("Nr").SetAsInteger(target + 1000000);
          table.Post();
          break;
        case 1:
          table.Delete();
          break;
        case 2:
          table.Edit();
          table.FieldByName("Text").SetAsString(Memo(world, target));
          table.Post();
          break;
        default:
          break;
      }
    }
    table.Close();
  }
  world.Advance(3000);
  {
    TTableClientSettings settings;
    settings.Encrypted = true;
    settings.Password = kTablePassword;
    settings.BLOBCompression = 1;
    TTableAccess table(*database.Handle(), kTable, settings);
    for (int i = 0; i < 300; ++i) {
      table.Append({{"Titel", Value::Text(Title(20000 + i))},
                    {"Nr", Value::Integer(20000 + i)},
                    {"Text", Value::Text(Memo(world, i))}});
      world.Advance(4);
    }
    table.Delete(5);
    table.Update(100, {{"System", Value::Text("changed")}});
  }
  database.Close();
}

TEST(StoredBytes, ASessionOfWorkLeavesTheSameContainerBytes) {
  struct Case {
    const char* database_password;
    const char* digest;
  };
  for (const Case& c :
       {Case{"", "5148952:4e641c76e1c98ad1"}, Case{"db-pw", "5148952:a8ea7ce494cb9366"}}) {
    PinnedWorld world;
    ScratchFolder dir;
    std::string file = dir / "work.edb";
    Work(world, file, c.database_password);
    EXPECT_EQ(Digest(file), c.digest) << "database password \"" << c.database_password << "\"";
  }
}

}  // namespace
}  // namespace hintarium::edb
