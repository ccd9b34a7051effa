#include "tools/edb_options.h"

#include <gtest/gtest.h>

#include "data/text_codec.h"
#include "platform/scratch_folder.h"
#include "tools/edb_commands.h"
#include "tools/tool_test_support.h"

namespace hintarium::tool {
namespace {

// Passwords typed on a terminal (UTF-8) open databases whose passwords are Windows-1252 bytes.
TEST(EdbOptions, PasswordsAreConvertedToTheDatabasesCodePage) {
  ScratchFolder folder;
  const std::string db = folder / "base.edb";
  const std::string password = "Sesam \xC3\xB6" "ffne", table_password = "K\xC3\xA4se";
  CreateEdbDatabase(db, nlohmann::json::parse(R"({"tables": [{"name": "cheat", "encrypted": true,
      "password": "K\u00e4se", "fields": [{"name": "Titel", "type": "String", "size": 40}]}]})"),
                    nlohmann::json::parse(R"({"cheat": [{"Titel": "Doom"}]})"), Utf8ToCp1252(password));
  std::string errors;
  EXPECT_NE(RunTool({"edb", "ls", db, "--password", password}, errors).find("cheat.dat"), std::string::npos) << errors;
  EXPECT_NE(RunTool({"edb", "dump", db, "cheat", "--password", password, "--table-password", table_password, "--json"},
                    errors).find("\"Doom\""), std::string::npos)
      << errors;
}

}  // namespace
}  // namespace hintarium::tool
