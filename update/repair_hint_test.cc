/*
 * Tests how engine messages are classed as damage, how rebuild commands quote their paths, and how
 * a repair hint is appended to a message.
 */
#include "update/repair_hint.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace hintarium {

using mti::MtiRebuildCommand;

namespace {

TEST(RepairHintTest, OnlyDamageMessagesAreDamage) {
  struct Case {
    const char* message;
    bool damage;
  };
  // The "exclusive use" message alone is no damage, but the same text with "corrupted" is. The two
  // password cases show that the word "password" outweighs "corrupted" and "CRC".
  const Case cases[] = {
      {"/b/cheat.mti cannot be opened for exclusive use.  The table may be corrupted. Suggest "
       "rebuild",
       true},
      {"Index structure may be corrupted. Suggest rebuild", true},
      {"Internal error in table - table may be corrupted", true},
      {"Table is corrupted - blob headers are damaged. TableName = cheat", true},
      {"TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.", true},
      {"Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding", true},
      {"page 12: checksum mismatch", true},
      {"/b/cheat.mti cannot be opened for exclusive use.", false},  // held by another program
      {"TEasyDatabase.Open - Invalid password or corrupted database file.", false},
      {"t.dat: record 1: CRC text does not match (damaged record or wrong table password)", false},
      {"Key violation due to duplicate record.", false},
      {"File not found: /b/cheat.mti", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDamageMessage(c.message), c.damage) << c.message;
}

TEST(RepairHintTest, CommandsNameAbsolutePathsAsOneShellWordEach) {
  // A plain path stays unquoted, and a path with a space is wrapped in single quotes. In a path
  // with an apostrophe, the apostrophe is written as a closing quote, an escaped quote and a
  // reopening quote.
  EXPECT_EQ(MtiRebuildCommand("/home/u/base/cheat.mti"),
            "hintarium-tool mti rebuild /home/u/base/cheat.mti");
  EXPECT_EQ(EdbRebuildCommand("/wine/drive_c/Program Files/Hdb/hintarium.edb", "cheat"),
            "hintarium-tool edb rebuild '/wine/drive_c/Program Files/Hdb/hintarium.edb' cheat");
  EXPECT_EQ(MtiRebuildCommand("/b/it's.mti"), "hintarium-tool mti rebuild '/b/it'\\''s.mti'");
  // A relative name is resolved against the current directory before it is quoted.
  std::string relative = (std::filesystem::current_path() / "News.mti").string();
  EXPECT_EQ(MtiRebuildCommand("News.mti"), "hintarium-tool mti rebuild " + relative);
}

TEST(RepairHintTest, HintIsASecondParagraphAfterTheUnchangedMessage) {
  const std::string damage = "Index structure may be corrupted. Suggest rebuild";
  EXPECT_EQ(WithRepairHint(damage, {"hintarium-tool mti rebuild /b/cheat.mti"}),
            damage +
                "\r\n\r\nThe table can be rebuilt from what is still readable:\r\n"
                "hintarium-tool mti rebuild /b/cheat.mti");
  // A damage message with no commands has nothing to add and comes back as it was.
  EXPECT_EQ(WithRepairHint(damage, {}), damage);
  // A message that is not damage comes back unchanged, even when commands are given.
  EXPECT_EQ(WithRepairHint("Key violation due to duplicate record.",
                           {"hintarium-tool mti rebuild /b/cheat.mti"}),
            "Key violation due to duplicate record.");
}

}  // namespace
}  // namespace hintarium
