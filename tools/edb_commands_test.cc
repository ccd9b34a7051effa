/*
 * Round-trip test of the .edb commands: a database created from kSchema and kRecords, with an
 * encrypted, blob-compressed table, must dump back to exactly the input records and check clean.
 * It must also come through wrong passwords unchanged, and a missing file must not be created.
 */
#include "tools/edb_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/exception.h"
#include "platform/scratch_folder.h"

namespace hintarium::tool {
namespace {

const char* kSchema =
    R"({"mode": "dfmNormal", "tables": [{"name": "cheat", "encrypted": true, "password": "tp",
  "blobCompression": 1, "fields": [{"name": "Titel", "type": "String", "size": 80}, {"name": "Text", "type": "Memo"},
  {"name": "Zahl", "type": "Integer"}, {"name": "Datum", "type": "DateTime"}],
  "indexes": [{"name": "ByTitle", "fields": "Titel", "options": ["caseInsensitive"]}]}]})";

// The non-ASCII title, the CR LF in the memo and the all-null second record check that text
// conversion and nulls come back exactly as given.
const char* kRecords = R"({"cheat": [
  {"Titel": "Caf\u00e9 Racer", "Text": "Press X\r\nthen Y", "Zahl": 3, "Datum": "2006-09-01T10:00:00.000"},
  {"Titel": "Alpha", "Text": null, "Zahl": null, "Datum": null}]})";

// A database made by `edb create` reads back record for record through the dataset, checks
// clean, and refuses a wrong password without changing a byte.
TEST(EdbCommands, CreateDumpAndCheck) {
  ScratchFolder folder;
  std::string db = folder / "base.edb";
  CreateEdbDatabase(db, nlohmann::json::parse(kSchema), nlohmann::json::parse(kRecords), "dbpw");

  std::ostringstream dump;
  DumpEdbTable(db, "cheat", "dbpw", "tp", true, dump);
  nlohmann::json expected = nlohmann::json::parse(kRecords)["cheat"];
  EXPECT_EQ(nlohmann::json::parse(dump.str())["records"], expected);

  std::ostringstream check;
  EXPECT_TRUE(CheckEdbDatabase(db, "dbpw", "tp", check)) << check.str();
  EXPECT_EQ(check.str(), "ok\n");

  auto bytes = [&] {
    std::ifstream in(db, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string before = bytes();
  std::ostringstream wrong;
  // With a wrong password, the check reports failure and the dump throws, yet the file stays byte
  // for byte the same.
  EXPECT_FALSE(CheckEdbDatabase(db, "wrong", "", wrong));
  EXPECT_THROW(DumpEdbTable(db, "cheat", "wrong", "tp", false, wrong), std::exception);
  EXPECT_EQ(bytes(), before);
  // A missing container throws, and the attempt does not create it.
  EXPECT_THROW(DumpEdbTable(folder / "missing.edb", "cheat", "", "", false, wrong), Exception);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.edb"));
}

}  // namespace
}  // namespace hintarium::tool
