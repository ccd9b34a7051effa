// Tables inside a password-protected single-file container, and in-memory tables.
#include <gtest/gtest.h>

#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/tables/table_access.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using namespace table_test;

// Opens a TEasyDatabase kept in one password-protected file. Name, file and password are set
// before Open, and Manager reaches the database manager through the handle.
struct ContainerDatabase {
  explicit ContainerDatabase(const std::string& file) : database("Hintarium") {
    database.SetDatabaseName("hintarium");
    database.SetDatabaseFileName(file);
    database.SetPassword("864208642");
    database.Open();
  }
  TEasyDatabaseManager& Manager() { return *database.Handle(); }
  TEasyDatabase database;
};

// Writes 50 records and deletes one in an encrypted table inside the container. It checks that
// neither the record text nor the table's file names show in the raw file, then reopens the
// container and reads the records back.
TEST(ContainerTables, TablesInsideAnEncryptedContainerSurviveReopen) {
  ScratchDatabase scratch;  // only for its folder
  const std::string file = scratch.path + "hintarium.edb";
  {
    ContainerDatabase db(file);
    CreateTables(db.Manager(),
                 {Schema("cheat", {Field("Titel", eftString, 80), Field("Datum", eftDateTime)},
                         true, "tablepw")});
    TTableAccess table(db.Manager(), "cheat", Client("tablepw", true));
    for (int i = 0; i < 50; ++i) {
      table.Append({{"Titel", Value::Text("Spiel " + std::to_string(i))},
                    {"Datum", Value::DateTime(38990.25 + i)}});
    }
    // The deleted slot is filled by the last record, so afterwards record 10 reads "Spiel 49" and
    // the count is 49.
    table.Delete(10);
  }
  std::string raw = scratch.Read("hintarium.edb");
  EXPECT_EQ(raw.find("Spiel"), std::string::npos);
  EXPECT_EQ(raw.find("cheat.dat"), std::string::npos);  // the directory is encrypted too

  // Reopening goes through a fresh ContainerDatabase on the same file, so everything checked below
  // came back from disk.
  ContainerDatabase db(file);
  EXPECT_TRUE(CheckTableData(db.Manager(), "cheat", "tablepw").empty());
  // The upper-case name still finds the table, because table names match regardless of case.
  TTableAccess table(db.Manager(), "CHEAT", Client("tablepw", true));
  ASSERT_EQ(table.RecordCount(), 49);
  EXPECT_EQ(table.ReadValues(10)[0], Value::Text("Spiel 49"));
  // Records that were never moved keep their place: record 48 still holds the date 38990.25 + 48.
  EXPECT_EQ(table.ReadValues(48)[1], Value::DateTime(38990.25 + 48));
}

// In-memory tables keep changes in memory: FlushBuffers leaves the disk file as it was, and only
// SaveTable writes it out.
TEST(ContainerTables, InMemoryTablesReachTheStoreOnlyWhenSaved) {
  ScratchDatabase db;
  CreateTables(db.Manager(), {Schema("mem", {Field("Zahl", eftInteger)})});
  TTableClientSettings client = Client();
  client.InMemory = true;
  {
    TTableAccess table(db.Manager(), "mem", client);
    EXPECT_EQ(table.Manager().StoreMode(), kTableStoreInMemory);
    table.Append({{"Zahl", Value::Integer(5)}});
    table.Manager().FlushBuffers();
    // The 32-bit word at byte 264 of mem.dat stays 0 after FlushBuffers and changes to 1 only
    // after SaveTable.
    EXPECT_EQ(I32At(db.Read("mem.dat"), 264), 0);  // the disk file is untouched
    table.Manager().SaveTable();
    EXPECT_EQ(I32At(db.Read("mem.dat"), 264), 1);
  }
  // A plain client opened after the in-memory one is gone reads the value that SaveTable wrote.
  TTableAccess table(db.Manager(), "mem", Client());
  EXPECT_EQ(table.ReadValues(0)[0], Value::Integer(5));
}

}  // namespace
}  // namespace hintarium::edb
