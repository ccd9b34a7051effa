/*
 * Tool commands on .edb containers. ListContainer and CatContainerFile read inner files through a
 * TESingleFileSystem opened read-only, and CheckEdbDatabase hands the container to CheckEdbBase
 * and prints the findings. DumpEdbTable and CreateEdbDatabase go through ToolDatabase, a database
 * component registered as kToolDatabase. TEasyTable objects reach it by that name, so a
 * ToolDatabase must be open before a table opens and must outlive it. CreateEdbDatabase turns the
 * JSON schema into TTableSchema values with ParseTableSchema and IndexOptions before it touches
 * the container.
 */
#include "tools/edb_commands.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/container/single_file_system.h"
#include "edb/tables/easy_field.h"
#include "edb/tables/easy_table.h"
#include "edb/tables/field_types.h"
#include "edb/tables/table_access.h"
#include "tools/exit_codes.h"
#include "tools/json_values.h"
#include "tools/replace_guard.h"
#include "update/edb_base_check.h"

namespace hintarium::tool {

using edb::CreateTables;
using edb::dfmCompact;
using edb::dfmLarge;
using edb::dfmNormal;
using edb::faAnyFile;
using edb::faDirectory;
using edb::FieldTypeByName;
using edb::FieldTypeName;
using edb::fmOpenRead;
using edb::fmShareDenyNone;
using edb::kEdbIndexCaseInsensitive;
using edb::kEdbIndexDescending;
using edb::kEdbIndexPrimary;
using edb::kEdbIndexUnique;
using edb::kNormalPageSize;
using edb::kNormalPagesPerExtent;
using edb::TDatabaseFileMode;
using edb::TEasyDatabase;
using edb::TEasyDatabaseManager;
using edb::TEasyField;
using edb::TEasyTable;
using edb::TESFSSearchRec;
using edb::TESingleFileSystem;
using edb::TTableSchema;

namespace {

// Read access that lets other openers share the file; used both for the container and for the
// inner files.
constexpr uint16_t kOpenReadOnly = fmOpenRead | fmShareDenyNone;

std::unique_ptr<TESingleFileSystem> OpenReadOnly(const std::string& container,
                                                 const std::string& password) {
  return Opening([&] {
    return std::make_unique<TESingleFileSystem>(container, -1, kNormalPagesPerExtent,
                                                kNormalPageSize, "", "", password, false,
                                                kOpenReadOnly);
  });
}

// ToolDatabase and every TEasyTable below share this name through SetDatabaseName, and the names
// must match for a table to find its database.
constexpr char kToolDatabase[] = "HintariumTool";

// The database component the tool works through; a missing container is an error, not a new
// empty one (opening a database creates a missing container).
class ToolDatabase {
 public:
  // create defaults to false, so reading commands never make a container; only CreateEdbDatabase
  // passes true. Every setting is made before Open.
  ToolDatabase(const std::string& container, const std::string& password, bool read_only,
               bool create = false, TDatabaseFileMode mode = dfmNormal)
      : database_(kToolDatabase) {
    if (!create && !std::filesystem::exists(container))
      throw Exception("File not found: " + container);
    database_.SetDatabaseName(kToolDatabase);
    database_.SetDatabaseFileMode(mode);
    database_.SetDatabaseFileName(container);
    database_.SetPassword(password);
    database_.SetReadOnly(read_only);
    database_.Open();
  }
  // Closing in the destructor closes the container even when a command throws. A table declared
  // after the holder, as in DumpEdbTable, is destroyed before it.
  ~ToolDatabase() { database_.Close(); }
  TEasyDatabaseManager& Manager() { return *database_.Handle(); }

 private:
  TEasyDatabase database_;
};

// ORs one bit per option name, e.g. ["primary", "caseInsensitive"] gives kEdbIndexPrimary |
// kEdbIndexCaseInsensitive. An empty array gives 0 and a repeated name changes nothing. An unknown
// name throws, and so does a non-string entry, in get<std::string>.
uint8_t IndexOptions(const nlohmann::json& options) {
  uint8_t bits = 0;
  for (const nlohmann::json& option : options) {
    std::string o = option.get<std::string>();
    if (o == "primary")
      bits |= kEdbIndexPrimary;
    else if (o == "unique")
      bits |= kEdbIndexUnique;
    else if (o == "descending")
      bits |= kEdbIndexDescending;
    else if (o == "caseInsensitive")
      bits |= kEdbIndexCaseInsensitive;
    else
      throw Exception("Unknown index option '" + o + "'");
  }
  return bits;
}

// Names and passwords arrive as UTF-8 and are stored as Windows-1252 bytes. Missing keys fall back
// to no encryption, an empty password, blobCompression 0, blobBlockSize 512 and no indexes; "name"
// and "fields" are required because at() throws without them.
TTableSchema ParseTableSchema(const nlohmann::json& t) {
  TTableSchema table;
  table.Name = Utf8ToCp1252(t.at("name").get<std::string>());
  table.Encrypted = t.value("encrypted", false);
  table.Password = Utf8ToCp1252(t.value("password", std::string()));
  table.BLOBCompression = static_cast<uint8_t>(t.value("blobCompression", 0));
  table.BLOBBlockSize = t.value("blobBlockSize", 512);
  for (const nlohmann::json& f : t.at("fields")) {
    std::string type = f.at("type").get<std::string>();
    // FieldTypeByName gives 0 for an unknown type name, which becomes an error naming the field.
    uint8_t code = FieldTypeByName(type);
    if (code == 0)
      throw Exception("Field '" + f.at("name").get<std::string>() + "': unknown type '" + type +
                      "'");
    table.Fields.push_back({Utf8ToCp1252(f.at("name").get<std::string>()), code, f.value("size", 0),
                            f.value("required", false)});
  }
  for (const nlohmann::json& i : t.value("indexes", nlohmann::json::array())) {
    // An index's "fields", "descFields" and "caseInsFields" are single strings passed on as given,
    // not arrays.
    table.Indexes.push_back({Utf8ToCp1252(i.at("name").get<std::string>()),
                             Utf8ToCp1252(i.at("fields").get<std::string>()),
                             Utf8ToCp1252(i.value("descFields", std::string())),
                             Utf8ToCp1252(i.value("caseInsFields", std::string())),
                             IndexOptions(i.value("options", nlohmann::json::array()))});
  }
  return table;
}

}  // namespace

void ListContainer(const std::string& container, const std::string& password, std::ostream& out) {
  auto sfs = OpenReadOnly(container, password);
  TESFSSearchRec rec;
  // FindFirst and FindNext return 0 while an entry is found. Directory entries are skipped, so
  // only files are listed, and FindClose runs once the search ends.
  for (int found = sfs->FindFirst("*", faAnyFile, rec); found == 0; found = sfs->FindNext(rec)) {
    if (rec.Attr & faDirectory) continue;
    out << rec.Name << '\t' << rec.Size << '\n';
  }
  sfs->FindClose(rec);
}

void CatContainerFile(const std::string& container, const std::string& name,
                      const std::string& password, std::ostream& out) {
  auto sfs = OpenReadOnly(container, password);
  // A negative handle is an error code, which goes into the message.
  int32_t handle = sfs->FileOpen(name, kOpenReadOnly);
  if (handle < 0) {
    throw CannotOpen("Cannot open \"" + name + "\" in " + container + ", error " +
                     std::to_string(handle));
  }
  // Copies in 64 KiB pieces until FileRead returns 0 or less. That alone cannot tell the end of
  // the file from a failure, hence the LastError check below.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    int32_t n = sfs->FileRead(handle, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n <= 0) break;
    out.write(buffer.data(), n);
  }
  // The error is read before FileClose, and the handle is closed before any throw, so a failed
  // read still releases the inner file.
  int32_t error = sfs->LastError();
  sfs->FileClose(handle);
  if (error != 0)
    throw Exception("Reading \"" + name + "\" failed, error " + std::to_string(error));
}

bool CheckEdbDatabase(const std::string& container, const std::string& password,
                      const std::string& table_password, std::ostream& out) {
  std::vector<std::string> faults = CheckEdbBase(container, password, table_password);
  // "ok" is printed only when no fault was found; otherwise each fault gets one line and the
  // result is false.
  if (faults.empty()) out << "ok\n";
  for (const std::string& fault : faults) out << fault << "\n";
  return faults.empty();
}

void DumpEdbTable(const std::string& container, const std::string& table_name,
                  const std::string& password, const std::string& table_password, bool json,
                  std::ostream& out) {
  // The database is opened read-only and held until return; `table` is declared after it, so the
  // table is closed and destroyed first.
  auto database =
      Opening([&] { return std::make_unique<ToolDatabase>(container, password, true); });
  TEasyTable table;
  table.SetDatabaseName(kToolDatabase);
  table.SetTableName(table_name);
  table.SetPassword(table_password);
  table.SetReadOnly(true);
  Opening([&] { table.Open(); });
  if (json) {
    // The JSON form takes each field's type name from its DataType, looked up by field index.
    nlohmann::json dump = DumpDataset(table_name, table, [&](int i) {
      return FieldTypeName(static_cast<TEasyField&>(table.FieldAt(i)).DataType());
    });
    out << dump.dump(1) << "\n";
  } else {
    PrintDataset(table, out);
  }
  table.Close();
}

void CreateEdbDatabase(const std::string& container, const nlohmann::json& schema,
                       const nlohmann::json& records, const std::string& password, bool force) {
  // Everything is validated before the container is touched. A missing "tables", a bad table or an
  // unknown mode throws before any file is opened or created.
  if (!schema.is_object() || !schema.contains("tables"))
    throw Exception("The schema needs a \"tables\" array");
  std::vector<TTableSchema> tables;
  for (const nlohmann::json& t : schema.at("tables")) tables.push_back(ParseTableSchema(t));
  std::string mode = schema.value("mode", std::string("dfmNormal"));
  if (mode != "dfmCompact" && mode != "dfmNormal" && mode != "dfmLarge") {
    throw Exception("\"mode\" must be dfmCompact, dfmNormal or dfmLarge");
  }
  // Unless forced, a container that is a symbolic link is refused before it is opened.
  if (!force) RefuseToReplace({container}, /*links_only=*/true);
  auto database = Opening([&] {
    return std::make_unique<ToolDatabase>(container, password, false, true,
                                          mode == "dfmCompact" ? dfmCompact
                                          : mode == "dfmLarge" ? dfmLarge
                                                               : dfmNormal);
  });
  // Every table is checked for an existing .dat inner file before CreateTables runs, so a clash
  // leaves the database without any of the new tables.
  for (const TTableSchema& t : tables) {
    if (!force && database->Manager().FileExists(t.Name + ".dat", 0)) {
      throw Exception(container + " holds a table \"" + t.Name +
                      "\" already; give --force to replace it");
    }
  }
  CreateTables(database->Manager(), tables);
  // Null records create the tables only. A value that is not an object throws after the tables
  // already exist.
  if (records.is_null()) return;
  if (!records.is_object())
    throw Exception("The records must be an object that maps table names to arrays");
  for (const TTableSchema& t : tables) {
    // Records are keyed by the UTF-8 name, so the stored Windows-1252 name is converted back.
    // Tables absent from the records stay empty, and keys naming no schema table are ignored.
    auto it = records.find(Cp1252ToUtf8(t.Name));
    if (it == records.end()) continue;
    TEasyTable table;
    table.SetDatabaseName(kToolDatabase);
    table.SetTableName(t.Name);
    // Each table opens with its own password from the schema.
    table.SetPassword(t.Password);
    table.Open();
    LoadRecords(table, *it);
    table.Close();
  }
}

}  // namespace hintarium::tool
