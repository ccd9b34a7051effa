#include "viewer/issue_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "data/memory_dataset.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"
#include "update/repair_hint.h"

namespace hintarium {

using mti::CreateTable;
using mti::kIndexPrimary;
using mti::MtiRebuildCommand;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TMiniTable;

namespace {

// The three issue tables, empty, in a folder of their own.
class IssueTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TableSchemaField title;
    title.name = "Titel";
    title.size = 81;
    TableSchema schema;
    schema.fields = {title};
    schema.indexes = {{"Primary", {"Titel"}, kIndexPrimary}};
    for (const char* name : {"News.mti", "walks.mti", "kons.mti"})
      CreateTable(folder_ / name, schema);
  }

  std::string Folder() const { return folder_.path() + "/"; }

  ScratchFolder folder_;
};

TEST_F(IssueTablesTest, OpenerFallsBackOnReadOnlyWhereTheFilesCannotBeWritten) {
  auto read_only = OpenIssueTables(Folder(), [](const std::string&) { return false; })("walks.mti");
  EXPECT_TRUE(read_only->Active());
  EXPECT_TRUE(static_cast<TMiniTable&>(*read_only).ReadOnly());
  // Readers share the table; a writable open of the program's own would fail here.
  auto second = OpenIssueTables(Folder(), [](const std::string&) { return false; })("walks.mti");
  EXPECT_TRUE(second->Active());

  // Writable files are opened read-only all the same: the issue folder is never written.
  auto writable = OpenIssueTables(Folder(), [](const std::string&) { return true; })("kons.mti");
  EXPECT_TRUE(static_cast<TMiniTable&>(*writable).ReadOnly());
}

// The viewer's lists open and close the issue without writing a byte into the issue folder.
TEST_F(IssueTablesTest, OpeningTheIssueWritesNothingIntoItsFolder) {
  auto bytes = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      files[entry.path().filename().string()] = content.str();
    }
    return files;
  };
  auto before = bytes();
  for (int start = 0; start < 2; ++start) {
    IssueTableOpener open = OpenIssueTables(Folder(), [](const std::string&) { return true; });
    auto news = open("News.mti");
    auto walks = open("walks.mti");
    auto kons = open("kons.mti");
  }
  EXPECT_EQ(bytes(), before);
}

TEST_F(IssueTablesTest, DamagedIssueTableNamesTheCommandThatRebuildsIt) {
  std::filesystem::remove(folder_ / "News.ma1");
  std::string path = Folder() + "News.mti";
  try {
    OpenIssueTables(Folder())("News.mti");
    FAIL() << "a damaged table opened";
  } catch (const std::exception& error) {
    EXPECT_EQ(
        std::string(error.what()),
        path + " cannot be opened for exclusive use.  The table may be corrupted. Suggest rebuild" +
            "\r\nFile not found: " + Folder() + "News.ma1" +
            "\r\n\r\nThe table can be rebuilt from what is still readable:\r\n" +
            MtiRebuildCommand(path));
  }
  // Readers share the issue; a table held by a writer (another program) is no damage: its
  // message stays alone.
  auto reader = OpenIssueTables(Folder())("walks.mti");
  auto second_reader = OpenIssueTables(Folder())("walks.mti");
  reader.reset();
  second_reader.reset();
  TMiniTable writer;
  writer.SetTableName(Folder() + "walks.mti");
  writer.Open();
  try {
    OpenIssueTables(Folder())("walks.mti");
    FAIL() << "the issue table opened beside a writer";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()),
              Folder() + "walks.mti cannot be opened for exclusive use.");
  }
  // Tables that are no .mti tables have no rebuild command.
  MemoryDataset memory({{"Titel", FieldKind::String, 81}});
  EXPECT_EQ(IssueTableErrorText("Index structure may be corrupted. Suggest rebuild", memory),
            "Index structure may be corrupted. Suggest rebuild");
}

}  // namespace
}  // namespace hintarium
