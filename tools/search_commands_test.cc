/*
 * Tests RunSearch and RunIndex on the demo set-up, checking the exact tab-separated and JSON
 * output, the exit codes 0, 1 and 2, and how a base that can't be read is reported.
 */
#include "tools/search_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/scratch_folder.h"
#include "tools/demo_test_support.h"

namespace hintarium::tool {
namespace {

// The demo set-up: a 2001 and a 2002 v2 base of .mti tables, a 2004 .edb base and the issue.
class SearchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeSampleIssue(issue);
    PrepareDemo(demo, issue);
    options.registry_file = demo + "/registry.reg";
    options.issue_folder = issue;
    options.index_file = folder / "cache/bases.sqlite";
    // The installed-base password the demo's encrypted 2004 base opens with; one test swaps it to
    // make that base unreadable.
    options.password = "864208642";
  }

  int Search(const std::string& query) {
    // Both streams are cleared so each call's output is checked on its own.
    out.str("");
    err.str("");
    options.query = query;
    return RunSearch(options, out, err);
  }

  ScratchFolder folder;
  std::string issue = folder / "issue/";
  std::string demo = folder / "demo";
  SearchOptions options;
  std::ostringstream out, err;
};

TEST_F(SearchCommandTest, FindsATitleOfThe2004BaseAndAWordInsideThe2002Texts) {
  EXPECT_EQ(Search("\"Console game 42\""), 0) << err.str();
  EXPECT_EQ(out.str(), "2004\tconsole\tConsole game 42\t2003-02-12\n");
  // With limit 2 exactly two lines remain, and each must be a 2002v2 walk hit.
  options.limit = 2;
  EXPECT_EQ(Search("zeppelin"), 0);
  std::istringstream lines(out.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_EQ(line.rfind("2002v2\twalk\t", 0), 0u) << line;
  EXPECT_EQ(count, 2);
  options.base = "2001";
  // Limited to base 2001 the word finds nothing: exit 1 and no output.
  EXPECT_EQ(Search("zeppelin"), 1);
  EXPECT_EQ(out.str(), "");
}

TEST_F(SearchCommandTest, JsonNamesEveryField) {
  options.json = true;
  options.kind = "console";
  ASSERT_EQ(Search("\"Console game 42\""), 0);
  nlohmann::json hits = nlohmann::json::parse(out.str());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["version"], "2004");
  EXPECT_EQ(hits[0]["kind"], "console");
  EXPECT_EQ(hits[0]["title"], "Console game 42");
  EXPECT_EQ(hits[0]["table"], "konsole");
  EXPECT_EQ(hits[0]["date"], "2003-02-12");
  EXPECT_EQ(Search("nothing-like-this"), 1);
  EXPECT_EQ(out.str(), "[]\n");
}

TEST_F(SearchCommandTest, UsageErrorsAndSkippedBases) {
  options.base = "1999";
  EXPECT_EQ(Search("game"), 2);
  options.base = "";
  options.kind = "manual";
  EXPECT_EQ(Search("game"), 2);
  options.kind = "";
  options.limit = 0;
  EXPECT_EQ(Search("game"), 2);
  options.limit = 5;
  options.password = "wrong";
  // The wrong password makes the 2004 base unreadable, so its title is not found and the skipped
  // base is named on err.
  EXPECT_EQ(Search("\"Console game 42\""), 1);
  EXPECT_NE(err.str().find("Base 2004 skipped: "), std::string::npos) << err.str();

  std::ostringstream index_out, terminal;
  options.password = "864208642";
  // With the right password only 2004, which the earlier refreshes skipped, is read; the other
  // bases were indexed by the earlier searches.
  EXPECT_EQ(RunIndex(options, false, index_out, terminal), 0);
  EXPECT_EQ(index_out.str(), "2004\tread\n2001\tunchanged\n2002v2\tunchanged\nissue\tunchanged\n");
  EXPECT_NE(terminal.str().find("2004 ["), std::string::npos);
}

}  // namespace
}  // namespace hintarium::tool
