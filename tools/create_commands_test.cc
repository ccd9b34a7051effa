// `mti create` and `edb create` over what exists: refused without --force, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/exception.h"
#include "platform/scratch_folder.h"
#include "tools/edb_commands.h"
#include "tools/mti_commands.h"

namespace hintarium::tool {
namespace {

namespace fs = std::filesystem;

// A string key of size 21 and a memo; kOne gives one record, so each created file holds data.
const char* kMtiSchema = R"({"version": 5.0, "fields": [{"name": "Titel", "type": "S", "size": 21},
  {"name": "Text", "type": "M"}], "indexes": [{"name": "Primary", "fields": ["Titel"], "options": ["primary"]}]})";
const char* kEdbSchema =
    R"({"tables": [{"name": "cheat", "fields": [{"name": "Titel", "type": "String", "size": 20}]}]})";
const char* kOne = R"([{"Titel": "Doom"}])";

// The file's bytes, or an empty string when it cannot be opened.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CreateCommands, RefuseToReplaceATableOrFollowALinkUnlessForced) {
  ScratchFolder folder;
  auto mti = [&](const std::string& name, bool force) {
    CreateMtiTable(folder / name, nlohmann::json::parse(kMtiSchema), nlohmann::json::parse(kOne),
                   force);
  };
  auto edb = [&](const std::string& name, bool force) {
    CreateEdbDatabase(folder / name, nlohmann::json::parse(kEdbSchema),
                      nlohmann::json::parse(std::string("{\"cheat\": ") + kOne + "}"), "", force);
  };
  mti("news.mti", false);
  edb("base.edb", false);
  // Links to the existing table and database, so an unforced create through them must refuse to
  // write to their targets.
  fs::create_symlink(folder / "news.mti", folder / "link.mti");
  fs::create_symlink(folder / "base.edb", folder / "link.edb");
  // The link points at elsewhere.blb, which is never created, so creating dangling.mti would write
  // its blob file through the link.
  fs::create_symlink(folder / "elsewhere.blb",
                     folder / "dangling.blb");  // a blob file of "dangling.mti"
  struct Case {
    const char* what;
    std::function<void(bool force)> create;
    // An empty path means there is no existing file to compare, and only the refusal is checked.
    std::string guarded;  // the file whose bytes must not change
  } cases[] = {
      {"mti over a table", [&](bool force) { mti("news.mti", force); }, folder / "news.MTD"},
      {"mti through a link", [&](bool force) { mti("link.mti", force); }, folder / "news.mti"},
      {"mti beside a dangling link", [&](bool force) { mti("dangling.mti", force); }, ""},
      {"edb over a table", [&](bool force) { edb("base.edb", force); }, folder / "base.edb"},
      {"edb through a link", [&](bool force) { edb("link.edb", force); }, folder / "base.edb"},
  };
  // Cases run in order against the same folder, and each forced create replaces what the earlier
  // cases left.
  for (const Case& c : cases) {
    std::string before = c.guarded.empty() ? "" : Bytes(c.guarded);
    // The unforced create must throw and leave the guarded file byte for byte as it was.
    EXPECT_THROW(c.create(false), Exception) << c.what;
    if (!c.guarded.empty()) {
      EXPECT_EQ(Bytes(c.guarded), before) << c.what;
    }
    // With force the same create must succeed.
    EXPECT_NO_THROW(c.create(true)) << c.what;
  }
}

}  // namespace
}  // namespace hintarium::tool
