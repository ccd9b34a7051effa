/*
 * Builds a demo installation on disk: two bases of .mti tables laid out per version, one encrypted
 * .edb base, a .reg file registering all three base folders, and an .ini that points at that .reg
 * file and the issue folder. PrepareDemo reads the issue's titles first with IssueTitles, creates
 * each table empty with CreateBaseTable and only then fills it with FillBaseTable, which opens the
 * table for writing. One std::mt19937 seeded with a constant is shared by every fill, so the
 * output repeats from run to run but changes if the fills are reordered. Issue titles are split
 * the same way for the .mti and .edb bases: an index divisible by 4 gets the older date, otherwise
 * one divisible by 9 gets the newer one.
 */
#include "tools/demo_command.h"

#include <fstream>
#include <random>
#include <vector>

#include "data/exception.h"
#include "mti/mini_table.h"
#include "mti/table_writer.h"
#include "platform/settings.h"
#include "update/edb_demo_base.h"
#include "update/edb_transfer.h"

namespace hintarium::tool {

using mti::CreateTable;
using mti::kIndexPrimary;
using mti::TableSchema;
using mti::TMiniTable;

namespace fs = std::filesystem;

namespace {

// One column of a base table layout; size stays 0 for the entries that give none.
struct Column {
  const char* name;
  char type;
  int size = 0;
};

// The tables of the bases, as the database programs laid them out.
const std::vector<Column> kCheat2001 = {
    {"Titel", 'S', 81}, {"Text", 'M'}, {"Date", 'D'}, {"Flag", 'S', 3}};
const std::vector<Column> kNew2001 = {{"Titel", 'S', 81}, {"Text", 'M'}};
const std::vector<Column> kCheat2002v2 = {
    {"Titel", 'S', 81},   {"Text", 'M'},           {"Date", 'D'},    {"FDate", 'F'},
    {"UDate", 'D'},       {"FUDate", 'F'},         {"Flag", 'S', 3}, {"NoteFlag", 'S', 4},
    {"FileFlag", 'S', 4}, {"Graphicflag", 'S', 4}, {"wieoft", 'I'},  {"favorit", 'I'},
    {"rate", 'I'}};
const std::vector<Column> kWalk2002v2 = {
    {"Titel", 'S', 81},   {"Text", 'M'},           {"Date", 'D'},   {"NoteFlag", 'S', 4},
    {"FileFlag", 'S', 4}, {"Graphicflag", 'S', 4}, {"wieoft", 'I'}, {"favorit", 'I'}};
// Only this layout has a System column; PrepareDemo creates it with with_system set, so its key
// includes that column.
const std::vector<Column> kKonsole2002v2 = {
    {"Titel", 'S', 81},   {"Text", 'M'},        {"System", 'S', 31},     {"art", 'S', 21},
    {"Date", 'D'},        {"FDate", 'F'},       {"UDate", 'D'},          {"FUDate", 'F'},
    {"NoteFlag", 'S', 4}, {"FileFlag", 'S', 4}, {"Graphicflag", 'S', 4}, {"rate", 'I'},
    {"wieoft", 'I'},      {"favorit", 'I'}};

// FillBaseTable indexes kFirst and kSecond with rng() % 16, kCodes and kSystems with rng() % 5 and
// kWalkSteps with rng() % 3, so each list must keep the size its modulus expects.
const char* kFirst[] = {"Iron",   "Crimson", "Silent", "Turbo", "Lost",   "Frozen",
                        "Golden", "Shadow",  "Rogue",  "Neon",  "Savage", "Hollow",
                        "Star",   "Thunder", "Rusty",  "Velvet"};
const char* kSecond[] = {"Harbour", "Legion",  "Circuit", "Kingdom", "Outpost", "Frontier",
                         "Arena",   "Citadel", "Canyon",  "Reactor", "Lagoon",  "Dynasty",
                         "Express", "Bastion", "Orchard", "Vortex"};
const char* kCodes[] = {"Type IDDQ at the title screen for invincibility.",
                        "Hold L1 + R1 and press Up, Up, Down to unlock all tracks.",
                        "Enter GOLDRUSH as your name to start with 99,999 gold.",
                        "Press F10 during play and type SKIPIT to skip the current mission.",
                        "Pause the game and press Left, Right, Left, Right, Square for full ammo."};
const char* kWalkSteps[] = {
    "Take the zeppelin to the north tower, then follow the rail to the gate.",
    "Swim under the pier, pull the red lever and climb out by the crane.",
    "Wait for the guard to turn, then cross the yard along the left wall."};
const char* kSystems[] = {"PS2", "Xbox", "GameCube", "GBA", "Playstation"};

// Creates an empty table with one primary index on Titel, widened to Titel plus System when
// with_system is set. That lets the same title appear once per system in konsole.mti but only once
// in the other tables.
void CreateBaseTable(const fs::path& path, const std::vector<Column>& columns, bool with_system) {
  TableSchema schema;
  for (const Column& c : columns)
    schema.fields.push_back({c.name, c.type, c.size, false, {}, {}, {}});
  std::vector<std::string> key = {"Titel"};
  if (with_system) key.push_back("System");
  schema.indexes = {{"Primary", key, kIndexPrimary}};
  CreateTable(path.string(), schema);
}

// One key of an issue record; system stays empty for tables read without a System column.
struct IssueTitle {
  std::string title;
  std::string system;
};

// Reads every Titel, and System when asked, of an issue table in table order and read-only. A
// missing table yields an empty list, so the bases then receive none of the issue's titles.
std::vector<IssueTitle> IssueTitles(const fs::path& table_path, bool with_system) {
  std::vector<IssueTitle> titles;
  if (!fs::exists(table_path)) return titles;
  TMiniTable table;
  table.SetTableName(table_path.string());
  table.SetReadOnly(true);
  table.Open();
  for (table.First(); !table.Eof(); table.Next()) {
    titles.push_back({table.FieldByName("Titel").AsString(),
                      with_system ? table.FieldByName("System").AsString() : ""});
  }
  return titles;
}

// Fills a base table: `count` invented cheats, then every fourth issue title with a date
// before the issue (the update replaces those) and every ninth with a later one (it keeps them).
void FillBaseTable(const fs::path& path, int count, const std::vector<IssueTitle>& issue,
                   std::mt19937& rng) {
  TMiniTable table;
  table.SetTableName(path.string());
  table.Open();
  // put appends one record and fills only the columns the table has. FindField gives null for an
  // absent column, so one lambda serves every layout; Titel and Text are set directly because
  // every layout has them.
  auto put = [&](const std::string& title, const std::string& system, double date,
                 const std::string& text) {
    table.Append();
    table.FieldByName("Titel").SetAsString(title);
    table.FieldByName("Text").SetAsString(text);
    if (Field* f = table.FindField("System")) f->SetAsString(system);
    if (Field* f = table.FindField("art")) f->SetAsString("Cheat");
    if (Field* f = table.FindField("Date")) f->SetAsDateTime(date);
    if (Field* f = table.FindField("FDate")) f->SetAsFloat(date);
    if (Field* f = table.FindField("wieoft")) f->SetAsInteger(rng() % 50);
    table.Post();
  };
  // Derived from the table's own columns rather than passed in, so only konsole.mti draws a system
  // for each invented cheat.
  bool with_system = table.FindField("System") != nullptr;
  // Walkthrough texts replace cheat codes for this table; the choice rests on the file name alone.
  const bool walk = path.filename() == "walk.mti";
  for (int i = 0; i < count; ++i) {
    // The running number i + 1 keeps each invented title distinct even when both random words
    // repeat, for example "Neon Arena 17", so the primary key on Titel stays unique.
    std::string title =
        std::string(kFirst[rng() % 16]) + " " + kSecond[rng() % 16] + " " + std::to_string(i + 1);
    std::string system = with_system ? kSystems[rng() % 5] : "";
    // Dates are 36892 plus 0..1699, so every invented cheat lies between 36892 and 38591, below
    // both issue dates 38700 and 39400.
    put(title, system, 36892 + rng() % 1700,
        std::string(walk ? kWalkSteps[rng() % 3] : kCodes[rng() % 5]) + "\r\n");
  }
  // Issue titles at i = 0, 4, 8 get 38700 and the older text, and those at i = 9, 18, 27 get
  // 39400. At i = 36 the % 4 test wins, giving 38700. Every other issue title is left out, so the
  // update has records to add.
  for (size_t i = 0; i < issue.size(); ++i) {
    if (i % 4 == 0)
      put(issue[i].title, issue[i].system, 38700, "An older text of this cheat.\r\n");
    else if (i % 9 == 0)
      put(issue[i].title, issue[i].system, 39400, "A newer text the update keeps.\r\n");
  }
  table.Close();
}

// Binary mode keeps the "\r\n" line ends as written, and trunc replaces an earlier file. The
// stream is tested only after writing, so a failed open and a failed write raise the same
// Exception.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw Exception("Cannot write " + path.string());
}

// Returns one .reg key block for base `name`. Appending "" gives the folder a trailing separator,
// and each backslash or double quote gets a backslash before it, e.g. C:\demo\2001 becomes
// C:\\demo\\2001\\. Pfad and Cheat both get that folder, and Tabelle names cheat.mti.
std::string RegistryKey(const std::string& name, const fs::path& folder) {
  std::string escaped;
  for (char c : (folder / "").string()) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hintarium\\" + name +
         "]\r\n\"Tabelle\"=\"cheat.mti\"\r\n\"Pfad\"=\"" + escaped + "\"\r\n\"Cheat\"=\"" +
         escaped + "\"\r\n\"Zahl\"=dword:00000001\r\n\r\n";
}

}  // namespace

void PrepareDemo(const fs::path& dir, const fs::path& issue_folder) {
  // An absolute root makes the registry and .ini written below carry paths that hold from any
  // working directory.
  fs::path root = fs::absolute(dir);
  fs::path base2001 = root / "bases" / "2001";
  fs::path base2002 = root / "bases" / "2002v2";
  fs::create_directories(base2001);
  fs::create_directories(base2002);
  // The titles are read before any base is written. Only kons.mti is read with its System column,
  // matching the konsole base's two-column key.
  std::vector<IssueTitle> news = IssueTitles(issue_folder / "News.mti", false);
  std::vector<IssueTitle> walks = IssueTitles(issue_folder / "walks.mti", false);
  std::vector<IssueTitle> kons = IssueTitles(issue_folder / "kons.mti", true);
  // A fixed seed gives the same demo content on every run.
  std::mt19937 rng(2006);

  CreateBaseTable(base2001 / "cheat.mti", kCheat2001, false);
  CreateBaseTable(base2001 / "new.mti", kNew2001, false);
  // Both cheat tables, here and in the 2002 v2 base, draw on the news titles.
  FillBaseTable(base2001 / "cheat.mti", 2000, news, rng);

  CreateBaseTable(base2002 / "cheat.mti", kCheat2002v2, false);
  CreateBaseTable(base2002 / "walk.mti", kWalk2002v2, false);
  CreateBaseTable(base2002 / "konsole.mti", kKonsole2002v2, true);
  FillBaseTable(base2002 / "cheat.mti", 3000, news, rng);
  FillBaseTable(base2002 / "walk.mti", 200, walks, rng);
  FillBaseTable(base2002 / "konsole.mti", 1000, kons, rng);

  // The 2004 base: one encrypted "hintarium.edb" under the installed-base password.
  fs::path base2004 = root / "bases" / "2004";
  fs::create_directories(base2004);
  std::vector<EdbBaseRecord> edb_records;
  // Applies the same selection and dates as FillBaseTable to the .edb records, so the 2004 base
  // holds the same issue titles as the .mti bases. System names pass through MapSystemName and
  // stay empty for tables read without one.
  auto add = [&](const char* table, const std::vector<IssueTitle>& titles) {
    for (size_t i = 0; i < titles.size(); ++i) {
      std::string system = titles[i].system.empty() ? "" : MapSystemName(titles[i].system);
      if (i % 4 == 0)
        edb_records.push_back({table, titles[i].title, system, 38700});
      else if (i % 9 == 0)
        edb_records.push_back({table, titles[i].title, system, 39400});
    }
  };
  add("cheat", news);
  add("walk", walks);
  add("konsole", kons);
  // An existing hintarium.edb is left as it is, so running PrepareDemo again on the same folder
  // keeps an already updated 2004 base; the .mti tables above get no such check.
  if (!fs::exists(base2004 / "hintarium.edb")) {
    CreateEdbBase(base2004.string() + "/", Settings::Load().InstalledBasePassword(), 1000,
                  edb_records);
  }

  // The header line must open the file; the key names Base2001, Base20022 and Base2004 follow it.
  WriteFile(root / "registry.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n" + RegistryKey("Base2001", base2001) +
                RegistryKey("Base20022", base2002) + RegistryKey("Base2004", base2004));
  // The .ini uses plain "\n" line ends, unlike the .reg file, and both of its values are absolute
  // paths.
  WriteFile(root / "hintarium.ini", "[General]\nRegistryFile=" + (root / "registry.reg").string() +
                                        "\nIssueFolder=" + fs::absolute(issue_folder).string() +
                                        "\n");
}

}  // namespace hintarium::tool
