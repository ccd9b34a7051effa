#include <gtest/gtest.h>

#include <sstream>

#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "platform/scratch_folder.h"
#include "platform/settings.h"
#include "tools/demo_command.h"
#include "tools/edb_commands.h"
#include "tools/mti_commands.h"
#include "tools/update_command.h"

namespace hintarium::tool {
namespace {

std::string Source(const std::string& relative) { return std::string(HINTARIUM_SOURCE_DIR) + "/" + relative; }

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
  std::filesystem::create_directories(issue);
  CreateMtiTable(issue + "News.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                 ReadJsonFile(Source("resources/issue/news.json")));
  CreateMtiTable(issue + "walks.mti", ReadJsonFile(Source("resources/issue/list.schema.json")),
                 ReadJsonFile(Source("resources/issue/walks.json")));
  CreateMtiTable(issue + "kons.mti", ReadJsonFile(Source("resources/issue/kons.schema.json")),
                 ReadJsonFile(Source("resources/issue/kons.json")));
  std::string demo = folder.path() + "/demo";
  PrepareDemo(demo, issue);
  setenv("HINTARIUM_CONFIG", (demo + "/hintarium.ini").c_str(), 1);

  std::string cheats = demo + "/bases/2002v2/cheat.mti";
  int before = Count(cheats);
  std::ostringstream out, err;
  // The issue folder as users type it, without the trailing separator.
  ASSERT_EQ(RunUpdateCommand("", folder.path() + "/issue", "viewer", out, err), 0) << err.str();
  EXPECT_NE(out.str().find("2002v2 updated"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("2001 updated"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("2004 updated"), std::string::npos) << out.str();
  std::ostringstream check;
  EXPECT_TRUE(CheckEdbDatabase(demo + "/bases/2004/hintarium.edb", Settings::Load().InstalledBasePassword(), "", check))
      << check.str();
  int after = Count(cheats);
  EXPECT_GT(after, before);
  for (const char* table : {"/bases/2001/cheat.mti", "/bases/2001/new.mti", "/bases/2002v2/cheat.mti",
                            "/bases/2002v2/walk.mti", "/bases/2002v2/konsole.mti"}) {
    EXPECT_EQ(CheckTable(demo + table), std::vector<std::string>{}) << table;
  }
  std::ostringstream again;
  ASSERT_EQ(RunUpdateCommand("", issue, "viewer", again, err), 0) << err.str();
  EXPECT_EQ(Count(cheats), after);
  unsetenv("HINTARIUM_CONFIG");
}

}  // namespace
}  // namespace hintarium::tool
