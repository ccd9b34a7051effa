/*
 * End-to-end tests of the update command on the demo set-up. Each test builds the sample issue and
 * the demo in a ScratchFolder, points HINTARIUM_CONFIG at the demo's .ini, runs RunUpdateCommand,
 * and checks its report, the record counts, CheckTable on the .mti tables and CheckEdbDatabase on
 * the 2004 base. The second test also puts the demo behind a Wine-style prefix registry and gives
 * the 2002 v2 files upper-case names. The environment variable is process-wide, so each test
 * unsets it at its end.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "platform/file_registry.h"
#include "platform/scratch_folder.h"
#include "platform/settings.h"
#include "tools/bases_command.h"
#include "tools/demo_test_support.h"
#include "tools/edb_commands.h"
#include "tools/mti_commands.h"
#include "tools/update_command.h"

namespace hintarium::tool {

using mti::CheckTable;
using mti::TMiniTable;

namespace {

// Opens the table read-only and returns its record count; used before and after an update to see
// whether records were added.
int Count(const std::string& table_name) {
  TMiniTable table;
  table.SetTableName(table_name);
  table.SetReadOnly(true);
  table.Open();
  return table.RecordCount();
}

// The demo bases (2001, 2002 v2 and an encrypted 2004 .edb) take the sample issue, the update
// leaves every table consistent, and a second run of the same issue adds nothing. The issue
// folder is found with and without its trailing separator.
TEST(DemoUpdate, DemoBasesReceiveTheIssueOnce) {
  ScratchFolder folder;
  std::string issue = folder.path() + "/issue/";
  MakeSampleIssue(issue);
  std::string demo = folder.path() + "/demo";
  PrepareDemo(demo, issue);
  // Settings::Load reads the file named here, so the password and registry file come from the
  // demo. The final 1 overwrites any value an earlier test left.
  setenv("HINTARIUM_CONFIG", (demo + "/hintarium.ini").c_str(), 1);

  std::string cheats = demo + "/bases/2002v2/cheat.mti";
  int before = Count(cheats);
  std::ostringstream out, err;
  // The issue folder as users type it, without the trailing separator.
  ASSERT_EQ(RunUpdateCommand("", folder.path() + "/issue", "viewer", out, err), 0) << err.str();
  // The report names each base version it updated.
  EXPECT_NE(out.str().find("2002v2 updated"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("2001 updated"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("2004 updated"), std::string::npos) << out.str();
  std::ostringstream check;
  EXPECT_TRUE(CheckEdbDatabase(demo + "/bases/2004/hintarium.edb",
                               Settings::Load().InstalledBasePassword(), "", check))
      << check.str();
  int after = Count(cheats);
  // Growth shows the update added issue titles that the demo had left out of this table.
  EXPECT_GT(after, before);
  for (const char* table :
       {"/bases/2001/cheat.mti", "/bases/2001/new.mti", "/bases/2002v2/cheat.mti",
        "/bases/2002v2/walk.mti", "/bases/2002v2/konsole.mti"}) {
    EXPECT_EQ(CheckTable(demo + table), std::vector<std::string>{}) << table;
  }
  std::ostringstream again;
  // The second run passes the folder with its trailing "/" and must add nothing.
  ASSERT_EQ(RunUpdateCommand("", issue, "viewer", again, err), 0) << err.str();
  EXPECT_EQ(Count(cheats), after);
  unsetenv("HINTARIUM_CONFIG");
}

// Each byte goes through unsigned char because std::toupper on a negative char value is undefined.
std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// As a user of a 64-bit Wine prefix with a base copied from Windows finds them: the prefix's
// registry names the demo bases under Wow6432Node, through drive Z:, and the 2002 v2 base's
// files carry upper-case 8.3 names. The bases are found, updated and check clean.
TEST(DemoUpdate, A64BitWinePrefixWithAnUpperCaseBase) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  const std::string issue = folder.path() + "/issue/";
  MakeSampleIssue(issue);
  const std::string demo = folder.path() + "/demo";
  PrepareDemo(demo, issue);
  const std::string v2 = demo + "/bases/2002v2/";
  // Every file of the 2002 v2 base gets an upper-case name, e.g. cheat.mti becomes CHEAT.MTI.
  for (const auto& entry : fs::directory_iterator(v2))
    fs::rename(entry.path(), v2 + Upper(entry.path().filename().string()));
  const std::string prefix = folder.path() + "/prefix";
  fs::create_directories(prefix + "/dosdevices");
  fs::create_directories(prefix + "/drive_c");
  // The dosdevices links map drive letters to folders. With z: linked to the root, "Z:" plus an
  // absolute path names the same file as the path itself.
  fs::create_symlink("../drive_c", prefix + "/dosdevices/c:");
  fs::create_symlink("/", prefix + "/dosdevices/z:");
  auto key = [&](const std::string& name, const std::string& folder_path) {
    // For example, /tmp/s/demo/bases/2001 is written as Z:\\tmp\\s\\demo\\bases\\2001, each slash
    // turned into an escaped backslash. Cheat gets a further trailing backslash; Pfad gets none.
    std::string windows = "Z:" + folder_path;
    std::string escaped;
    for (char c : windows) escaped += c == '/' ? std::string("\\\\") : std::string(1, c);
    return "[Software\\\\Wow6432Node\\\\hintarium\\\\" + name +
           "] 1702900000\n#time=1da30b1c2d3e4f5\n"
           "\"Cheat\"=str(2):\"" +
           escaped + "\\\\\"\n\"Pfad\"=\"" + escaped +
           "\"\n\"Tabelle\"=\"cheat\"\n"
           "\"Zahl\"=dword:00000001\n\n";
  };
  const std::string system_reg = prefix + "/system.reg";
  // The header and #arch=win64 come before the keys, and every key lies under
  // Software\Wow6432Node.
  std::ofstream(system_reg)
      << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
      << key("Base2001", demo + "/bases/2001") << key("Base20022", demo + "/bases/2002v2")
      << key("Base2004", demo + "/bases/2004");
  setenv("HINTARIUM_CONFIG", (demo + "/hintarium.ini").c_str(), 1);

  std::ostringstream bases;
  // PrintBases must report the 2002 v2 base at the path v2 under the HKLM\SOFTWARE\Wow6432Node
  // key. That holds only if both the Z: path and the Wow6432Node key are resolved.
  PrintBases(FileRegistry::Load(system_reg), bases);
  EXPECT_NE(bases.str().find("2002v2 installed " + v2 +
                             " (HKLM\\SOFTWARE\\Wow6432Node\\hintarium\\Base20022)"),
            std::string::npos)
      << bases.str();
  // Counted through the upper-case name the file now has.
  const int before = Count(v2 + "CHEAT.MTI");
  std::ostringstream out, err;
  ASSERT_EQ(RunUpdateCommand(system_reg, issue, "viewer", out, err), 0) << err.str();
  for (const char* version : {"2001 updated", "2002v2 updated", "2004 updated"}) {
    EXPECT_NE(out.str().find(version), std::string::npos) << out.str();
  }
  // Counted through the lower-case name, so this check also relies on the table opener reaching
  // CHEAT.MTI.
  EXPECT_GT(Count(v2 + "cheat.mti"), before);
  for (const char* table : {"cheat.mti", "walk.mti", "konsole.mti"}) {
    EXPECT_EQ(CheckTable(v2 + table), std::vector<std::string>{}) << table;
  }
  std::ostringstream check;
  EXPECT_TRUE(CheckEdbDatabase(demo + "/bases/2004/hintarium.edb",
                               Settings::Load().InstalledBasePassword(), "", check))
      << check.str();
  // Every regular file must still have an upper-case name, which means the update wrote into the
  // existing files instead of creating lower-case ones beside them.
  for (const auto& entry : fs::directory_iterator(v2)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file()) {
      EXPECT_EQ(name, Upper(name)) << "no file made in another case";
    }
  }
  unsetenv("HINTARIUM_CONFIG");
}

}  // namespace
}  // namespace hintarium::tool
