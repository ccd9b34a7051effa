/*
 * Tests of the .edb command line through RunTool. Passwords typed as UTF-8 must open databases
 * whose passwords are Windows-1252 bytes. The initial chaining block comes from --initial-block or
 * the EdbInitialBlock setting, and a malformed value is refused before anything is opened. A run
 * leaves its block in the engine as shared state, so the second test restores the built-in block
 * at its end.
 */
#include "tools/edb_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/text_codec.h"
#include "edb/container/cipher.h"
#include "platform/scratch_folder.h"
#include "tools/edb_commands.h"
#include "tools/tool_test_support.h"

namespace hintarium::tool {

using edb::kEngineInitialBlock;
using edb::SetEngineInitialBlock;

namespace {

// Passwords typed on a terminal (UTF-8) open databases whose passwords are Windows-1252 bytes.
TEST(EdbOptions, PasswordsAreConvertedToTheDatabasesCodePage) {
  ScratchFolder folder;
  const std::string db = folder / "base.edb";
  // The literal is split so that the letter f after the hex escape is not read as a further hex
  // digit of that escape.
  const std::string password =
                        "Sesam \xC3\xB6"
                        "ffne",
                    table_password = "K\xC3\xA4se";
  // The database gets the already converted password, so the command lines below succeed only if
  // the tool converts the UTF-8 option the same way; the table password goes in through the JSON
  // schema.
  CreateEdbDatabase(db, nlohmann::json::parse(R"({"tables": [{"name": "cheat", "encrypted": true,
      "password": "K\u00e4se", "fields": [{"name": "Titel", "type": "String", "size": 40}]}]})"),
                    nlohmann::json::parse(R"({"cheat": [{"Titel": "Doom"}]})"),
                    Utf8ToCp1252(password));
  std::string errors;
  EXPECT_NE(RunTool({"edb", "ls", db, "--password", password}, errors).find("cheat.dat"),
            std::string::npos)
      << errors;
  EXPECT_NE(RunTool({"edb", "dump", db, "cheat", "--password", password, "--table-password",
                     table_password, "--json"},
                    errors)
                .find("\"Doom\""),
            std::string::npos)
      << errors;
}

const char* kEncryptedSchema = R"({"tables": [{"name": "cheat", "encrypted": true, "password": "tp",
  "blobCompression": 1, "fields": [{"name": "Titel", "type": "String", "size": 40}, {"name": "Text", "type": "Memo"}]}]})";

// A database written with another initial chaining block (as the original programs wrote theirs)
// opens with that block, from the option or the setting, and is refused without it, untouched.
TEST(EdbOptions, InitialBlockFromTheOptionOrTheSetting) {
  ScratchFolder folder;
  const std::string db = folder / "other.edb", block = "00112233445566778899aabbccddeeff";
  folder.Write("schema.json", kEncryptedSchema);
  folder.Write("records.json", R"({"cheat": [{"Titel": "Doom", "Text": "IDDQD"}]})");
  std::string errors;
  // Created with a non-default block; the errors must stay empty.
  RunTool({"edb", "create", db, "--schema", folder / "schema.json", "--records",
           folder / "records.json", "--password", "pw", "--initial-block", block},
          errors);
  ASSERT_EQ(errors, "");
  std::ifstream in(db, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  const std::vector<std::string> dump = {
      "edb", "dump", db, "cheat", "--password", "pw", "--table-password", "tp", "--json"};

  // With a settings file that has no EdbInitialBlock, the dump prints nothing and the error names
  // the setting as the block's source.
  setenv("HINTARIUM_CONFIG", folder.Write("plain.ini", "[General]\n").c_str(), 1);
  EXPECT_EQ(RunTool(dump, errors), "");
  EXPECT_NE(errors.find("initial chaining block (setting EdbInitialBlock)"), std::string::npos)
      << errors;

  std::vector<std::string> with_option = dump;
  with_option.insert(with_option.end(), {"--initial-block", block});
  EXPECT_NE(RunTool(with_option, errors).find("IDDQD"), std::string::npos) << errors;

  setenv("HINTARIUM_CONFIG",
         folder.Write("block.ini", "[General]\nEdbInitialBlock=" + block + "\n").c_str(), 1);
  EXPECT_NE(RunTool(dump, errors).find("IDDQD"), std::string::npos) << errors;

  // A value that is too short, one with a non-hex digit and one that is too long all give the same
  // setting error and no output.
  for (const char* malformed :
       {"0011", "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff00"}) {
    setenv("HINTARIUM_CONFIG",
           folder.Write("bad.ini", std::string("[General]\nEdbInitialBlock=") + malformed + "\n")
               .c_str(),
           1);
    EXPECT_EQ(RunTool(dump, errors), "");
    EXPECT_EQ(
        errors,
        "The setting EdbInitialBlock must be 32 hexadecimal digits (16 bytes), or empty for the "
        "built-in initial block\n")
        << malformed;
  }
  // A malformed option value is reported as the option's own error, at the start of the message.
  with_option.back() = "xyz";
  EXPECT_EQ(RunTool(with_option, errors), "");
  EXPECT_EQ(errors.find("--initial-block must be 32 hexadecimal digits"), 0u) << errors;
  unsetenv("HINTARIUM_CONFIG");
  // The last block used stays set in the engine, so the built-in block is restored for later
  // tests.
  SetEngineInitialBlock(kEngineInitialBlock);

  std::ifstream again(db, std::ios::binary);
  // Compared with the bytes read right after creation, so every refused run must have left the
  // file untouched.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), written)
      << "refusals wrote nothing";
}

}  // namespace
}  // namespace hintarium::tool
