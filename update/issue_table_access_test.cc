/*
 * Tests the .mti access helpers against a real table in a scratch folder. The fixture writes
 * News.mti with two records and creates an empty walks.mti beside it. The first test shows that
 * TableFilesWritable fails as soon as any one file with the News stem is refused, and ignores
 * files of another stem. The other two tests show that ChooseIssueTableAccess always leaves the
 * table read-only. That holds whatever the check answers, lets a second read-only reader open the
 * table at the same time, and still works when the files lack write permission on disk.
 */
#include "update/issue_table_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/scratch_folder.h"

namespace hintarium {

using mti::CreateTable;
using mti::kIndexPrimary;
using mti::TableSchema;
using mti::TableSchemaField;
using mti::TMiniTable;

namespace {

// An issue table "News.mti" with a memo field (so it has a blob file) and two records, and a
// table of another name in the same folder.
class IssueTableAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TableSchema schema;
    // Two fields: "Titel", a string of size 81, and "Text", of type 'M' with size 0; the
    // file-count assertion below depends on the files these fields produce.
    for (auto [name, type, size] : {std::tuple{"Titel", 'S', 81}, std::tuple{"Text", 'M', 0}}) {
      TableSchemaField field;
      field.name = name;
      field.type = type;
      field.size = size;
      schema.fields.push_back(field);
    }
    // A primary index on "Titel", so the table also gets index files besides the definition and
    // data files.
    schema.indexes = {{"Primary", {"Titel"}, kIndexPrimary}};
    // Both tables share one schema, so walks.mti has the same kinds of files as News.mti but a
    // different stem.
    CreateTable(news_, schema);
    CreateTable(folder_ / "walks.mti", schema);
    TMiniTable table;
    table.SetTableName(news_);
    table.Open();
    for (const char* title : {"Doom", "Quake"}) {
      table.Append();
      table.FieldByName("Titel").SetValue(Value::Text(title));
      table.FieldByName("Text").SetValue(Value::Text("text"));
      table.Post();
    }
    table.Close();
  }

  // Every file of News.mti, as the folder lists them.
  std::set<std::string> NewsFiles() const {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      // This is an exact, case-sensitive stem match, unlike TableFilesWritable, which lowercases
      // both stems; here it only collects the fixture's own files.
      if (entry.path().stem() == "News") files.insert(entry.path().string());
    }
    return files;
  }

  ScratchFolder folder_;
  // Built from folder_, which is declared first and so is constructed before this member.
  std::string news_ = folder_ / "News.mti";
};

TEST_F(IssueTableAccessTest, EveryFileOfTheTableMustBeWritable) {
  std::set<std::string> files = NewsFiles();
  // Without at least four files, the loop below would refuse fewer kinds of file and prove less.
  ASSERT_GE(files.size(), 4u);  // definition, data, index and blob files
  EXPECT_TRUE(TableFilesWritable(news_, [](const std::string&) { return true; }));
  for (const std::string& locked : files) {
    // Each pass refuses exactly one News file, and that single refusal must be enough to make the
    // whole answer false.
    EXPECT_FALSE(TableFilesWritable(news_, [&](const std::string& path) { return path != locked; }))
        << locked;
  }
  // Another table's files in the same folder do not count.
  std::string walks = folder_ / "walks.mti";
  // Refusing walks.mti changes nothing, because its stem is not "news".
  EXPECT_TRUE(TableFilesWritable(news_, [&](const std::string& path) { return path != walks; }));
}

TEST_F(IssueTableAccessTest, IssueTablesAlwaysOpenReadOnly) {
  TMiniTable table;
  table.SetTableName(news_);
  ChooseIssueTableAccess(
      table, [](const std::string& path) { return path.find(".MTD") == std::string::npos; });
  EXPECT_TRUE(table.ReadOnly());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_FALSE(table.CanModify());
  table.Close();

  // Writable files make no difference: the issue is only read, and a second reader shares it.
  ChooseIssueTableAccess(table, [](const std::string&) { return true; });
  EXPECT_TRUE(table.ReadOnly());
  table.Open();
  EXPECT_FALSE(table.CanModify());
  // The second reader opens while `table` is still open, which only works because both opens are
  // read-only and shared.
  TMiniTable reader;
  reader.SetTableName(news_);
  reader.SetReadOnly(true);
  reader.Open();
  EXPECT_EQ(reader.RecordCount(), 2);
}

TEST_F(IssueTableAccessTest, InstalledReadOnlyFilesOpenThroughTheFallback) {
  for (const std::string& file : NewsFiles()) {
    // Drops every write bit from every News file, as read-only installed files would have.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  }
  // A process that can still write such files, as root can, would not reach the failing open
  // below.
  if (CanWriteFile(news_)) GTEST_SKIP() << "root writes read-only files anyway";
  TMiniTable writable;
  writable.SetTableName(news_);
  try {
    writable.Open();
    ADD_FAILURE() << "a writable open of read-only files succeeded";
  } catch (const std::exception& error) {
    // The plain open fails with this exact message, the same text that IsDamageMessage counts as
    // no damage.
    EXPECT_EQ(std::string(error.what()), news_ + " cannot be opened for exclusive use.");
  }

  TMiniTable issue;
  issue.SetTableName(news_);
  // The default check is CanWriteFile, but the check plays no part: the table is set read-only and
  // opens despite the missing write bits.
  ChooseIssueTableAccess(issue);
  issue.Open();
  EXPECT_EQ(issue.RecordCount(), 2);
}

}  // namespace
}  // namespace hintarium
