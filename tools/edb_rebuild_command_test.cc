#include "tools/edb_rebuild_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/scratch_folder.h"
#include "tools/commands.h"
#include "tools/edb_commands.h"
#include "tools/tool_test_support.h"

namespace hintarium::tool {
namespace {

const char* kSchema = R"({"tables": [{"name": "cheat", "encrypted": true, "password": "tp",
  "blobCompression": 1, "fields": [{"name": "Titel", "type": "String", "size": 40}, {"name": "Text", "type": "Memo"}],
  "indexes": [{"name": "ByTitle", "fields": "Titel", "options": ["caseInsensitive"]}]}]})";

const char* kRecords =
    R"({"cheat": [{"Titel": "Alpha", "Text": "Press X"}, {"Titel": "Beta", "Text": null},
  {"Titel": "Gamma", "Text": "Hold Y"}]})";

// Runs "hintarium-tool edb rebuild ..." and gives what it printed.
std::string Rebuild(std::vector<std::string> args, std::string& errors) {
  args.insert(args.begin(), {"edb", "rebuild"});
  return RunTool(std::move(args), errors);
}

// The report names where the table went and what was saved; a damaged container without
// --out is refused with exit code 1 and the reason.
TEST(EdbRebuildCommand, ReportsWhatWasSavedAndRefusesADamagedContainerWithoutOut) {
  ScratchFolder folder;
  const std::string db = folder / "base.edb", out = folder / "out.edb";
  CreateEdbDatabase(db, nlohmann::json::parse(kSchema), nlohmann::json::parse(kRecords), "dbpw");

  std::string errors;
  EXPECT_EQ(
      Rebuild({db, "cheat", "--password", "dbpw", "--table-password", "tp", "--out", out}, errors),
      "rebuilt table \"cheat\" in " + out +
          "\n"
          "records saved: 3, lost: 0\n"
          "blob values saved: 2, lost: 0\n");
  EXPECT_EQ(errors, "");
  std::ostringstream check;
  EXPECT_TRUE(CheckEdbDatabase(out, "dbpw", "tp", check)) << check.str();

  {  // spoil the checksum of the container's first free-space page (page 1)
    const std::streamoff at = 280 + 4096 + 32 + 10;
    std::fstream raw(db, std::ios::in | std::ios::out | std::ios::binary);
    raw.seekg(at);
    char byte = 0;
    raw.read(&byte, 1);
    raw.seekp(at);
    raw.put(static_cast<char>(byte ^ 1));
  }
  EXPECT_EQ(Rebuild({db, "cheat", "--password", "dbpw", "--table-password", "tp"}, errors), "");
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_NE(errors.find("checksum mismatch"), std::string::npos) << errors;
  EXPECT_NE(errors.find("--out"), std::string::npos) << errors;
}

}  // namespace
}  // namespace hintarium::tool
