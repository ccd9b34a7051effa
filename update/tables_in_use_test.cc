/*
 * Tests how RepairCommands handles .edb damage, using fake tables. Four tables of one database
 * file are each requested twice, so each must be recorded once. A message naming a table in either
 * form yields only that table's command. A message naming none yields all four commands in
 * first-use order.
 */
#include "update/tables_in_use.h"

#include <gtest/gtest.h>

#include "update/fake_base_tables.h"
#include "update/repair_hint.h"

namespace hintarium {
namespace {

// The .edb tables of a base, handed out as the transfer into an .edb base does.
class TablesInUseTest : public ::testing::Test {
 protected:
  TablesInUseTest() : in_use_(fake_) {
    for (const char* name : {"cheat", "walk", "konsole", "update"}) {
      fake_.Add(FakeBaseTables::EdbKey(kBase, name), {});
      in_use_.EdbTable(kBase, name);
      in_use_.EdbTable(kBase, name);  // asked twice, named once
    }
  }

  static constexpr const char* kBase = "/bases/2004/hintarium.edb";
  FakeBaseTables fake_;
  TablesInUse in_use_;
};

TEST_F(TablesInUseTest, EdbDamageNamesTheTableTheMessageNames) {
  EXPECT_EQ(
      in_use_.RepairCommands("Table is corrupted - blob headers are damaged. TableName = walk"),
      std::vector<std::string>{EdbRebuildCommand(kBase, "walk")});
  EXPECT_EQ(in_use_.RepairCommands(
                "TEasyDataset.OpenTable - table \"konsole\" has a corrupted blob headers."),
            std::vector<std::string>{EdbRebuildCommand(kBase, "konsole")});
}

// No .mti tables were handed out, so only .edb commands can appear.
TEST_F(TablesInUseTest, EdbDamageOfNoNamedTableNamesEveryTableInUse) {
  EXPECT_EQ(in_use_.RepairCommands(
                "Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding"),
            (std::vector<std::string>{
                EdbRebuildCommand(kBase, "cheat"), EdbRebuildCommand(kBase, "walk"),
                EdbRebuildCommand(kBase, "konsole"), EdbRebuildCommand(kBase, "update")}));
}

}  // namespace
}  // namespace hintarium
