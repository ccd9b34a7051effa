/*
 * Tests three cases. A family copied with mixed-case names is opened and written in place. Two
 * names that differ only in case stop an open without changing any file. New files take the case
 * of the definition name.
 */
#include "mti/table_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "mti/database_error.h"
#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "mti/table_test_support.h"

namespace hintarium::mti {
namespace {

namespace fs = std::filesystem;
using table_test::ReadBytes;

// Sorted file names of the folder, so comparing two snapshots shows any file that was created,
// removed or renamed.
std::set<std::string> Entries(const ScratchFolder& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / ""))
    names.insert(entry.path().filename().string());
  return names;
}

// Every name followed by its bytes, in sorted name order; equal snapshots mean no file changed.
std::string FamilyBytes(const ScratchFolder& dir) {
  std::string bytes;
  for (const std::string& name : Entries(dir)) bytes += name + ":" + ReadBytes(dir / name);
  return bytes;
}

// A base copied from Windows: 8.3 names in whatever case the copy left them.
class CopiedFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateTable(dir_ / "cheat.mti", table_test::IssueSchema());
    // cheat.mb1 is left in lowercase, so the family mixes renamed and untouched names.
    for (auto [from, to] : {std::pair{"cheat.mti", "CHEAT.MTI"},
                            {"cheat.MTD", "CHEAT.MTD"},
                            {"cheat.blb", "Cheat.blb"},
                            {"cheat.ma1", "cheat.MA1"},
                            {"cheat.ma2", "CHEAT.MA2"},
                            {"cheat.mb2", "Cheat.Mb2"}}) {
      fs::rename(dir_ / from, dir_ / to);
    }
  }

  ScratchFolder dir_;
};

TEST_F(CopiedFamilyTest, EveryFileIsFoundWithoutRegardToCase) {
  // The snapshot is taken before writing, to show that the append creates no second file in
  // another case.
  const std::set<std::string> names = Entries(dir_);
  TMiniTable table;
  table.SetTableName(dir_ / "cheat.mti");
  table.Open();
  table.Append();
  table.FieldByName("Titel").SetAsString("Doom");
  table.FieldByName("Text").SetAsString(std::string(300, 'x'));
  table.Post();
  table.Close();
  EXPECT_EQ(Entries(dir_), names) << "written in place, no file made in another case";
  EXPECT_EQ(CheckTable(dir_ / "cheat.mti"), std::vector<std::string>{});
  table.Open();
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.FieldByName("Text").AsString(), std::string(300, 'x'));
  table.Close();

  // Opened by a third spelling that matches no file exactly, so every name comes from
  // case-insensitive resolution.
  TableFiles files(dir_ / "Cheat.Mti");
  EXPECT_EQ(files.Definition(), dir_ / "CHEAT.MTI");
  EXPECT_EQ(files.Data(), dir_ / "CHEAT.MTD");
  EXPECT_EQ(files.Blob(), dir_ / "Cheat.blb");
  EXPECT_EQ(files.IndexPages(1), dir_ / "cheat.mb1");
  // No index 2 exists, so its pages name is built from the resolved base "CHEAT" with no file to
  // match.
  EXPECT_EQ(files.IndexPages(2), dir_ / "CHEAT.mc1")
      << "a missing file takes the case of the definition";
  EXPECT_EQ(files.IndexDirectory(1), dir_ / "Cheat.Mb2");
}

TEST_F(CopiedFamilyTest, TwoFilesDifferingOnlyInCaseAreRefusedNamingBoth) {
  // The data file now exists under two names that differ only in case.
  fs::copy_file(dir_ / "CHEAT.MTD", dir_ / "cheat.MTD");
  const std::string before = FamilyBytes(dir_);
  TMiniTable table;
  table.SetTableName(dir_ / "cheat.mti");
  try {
    table.Open();
    FAIL() << "opened a table with two data files";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("The files " + dir_ / "CHEAT.MTD" + " and " +
                                         dir_ / "cheat.MTD" + " differ only in letter case"),
              std::string::npos)
        << e.what();
  }
  // The failed open leaves the table closed and every file byte for byte as it was.
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(FamilyBytes(dir_), before);
}

TEST(TableFilesTest, NewFilesTakeTheCaseOfTheDefinitionName) {
  ScratchFolder dir;
  CreateTable(dir / "New.mti", table_test::IssueSchema());
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"New.mti", "New.MTD", "New.blb", "New.ma1",
                                                 "New.ma2", "New.mb1", "New.mb2"}));
}

}  // namespace
}  // namespace hintarium::mti
