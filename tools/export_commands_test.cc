/*
 * Tests the export command bodies against two fixtures, an .mti table and an encrypted .edb table,
 * which together cover every field type. Results are read back three ways: through a strict CSV
 * parser, through an in-memory SQLite that runs the SQL script, and from the SQLite export. All of
 * them are compared as type-tagged strings. Other tests check the JSON dump and its round trip
 * through create, printed schemas, counts under a filter, failures that must leave the scratch
 * folder unchanged, the command line's exit code, and the demo bases exported whole.
 */
#include "tools/export_commands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/exception.h"
#include "platform/scratch_folder.h"
#include "platform/settings.h"
#include "tools/commands.h"
#include "tools/demo_command.h"
#include "tools/edb_commands.h"
#include "tools/mti_commands.h"

namespace hintarium::tool {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: records end in CR LF, quoted cells may hold anything with quotes
// doubled, unquoted cells hold no quote, CR or LF. Any other input fails the test.
Rows ParseCsv(const std::string& text) {
  Rows rows;
  std::vector<std::string> row;
  size_t i = 0;
  // Each pass reads one cell, then the comma or CR LF that ends it.
  while (i < text.size()) {
    std::string cell;
    if (text[i] == '"') {
      // The loop starts past the opening quote. A doubled quote adds one quote and a single quote
      // closes the cell, so "a""b" reads as a"b.
      for (++i;; ++i) {
        if (i >= text.size()) throw std::runtime_error("unterminated quoted cell");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          cell += text[i];
        }
      }
    } else {
      // An unquoted cell stops at a comma or CR. A quote or a bare LF inside it fails.
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        if (text[i] == '"' || text[i] == '\n')
          throw std::runtime_error("quote or LF in an unquoted cell");
        cell += text[i++];
      }
    }
    row.push_back(cell);
    // A comma continues the record and CR LF ends it. Anything else fails, such as the end of the
    // text right after a cell or a letter after a closing quote.
    if (i < text.size() && text[i] == ',') {
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      i += 2;
      rows.push_back(std::move(row));
      row.clear();
    } else {
      throw std::runtime_error("a cell ends without , or CR LF at " + std::to_string(i));
    }
  }
  // Text that ends right after a comma leaves part of a record here and fails. Empty text gives no
  // rows.
  if (!row.empty()) throw std::runtime_error("the last record has no CR LF");
  return rows;
}

std::string Shortest(double value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Writes two lowercase hex digits per byte, so bytes 0x00 and 0xff give "00ff". The three-byte
// buffer holds the two digits and snprintf's terminator.
std::string Hex(const void* data, int size) {
  std::string out;
  char digits[3];
  for (int i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(data)[i]);
    out += digits;
  }
  return out;
}

// A cell as "i:42", "r:1.5", "t:text", "b:00ff" or "null".
std::string Tag(sqlite3_stmt* statement, int column) {
  // Uses the storage class of the value in this row, not the column's declared type. That is why a
  // boolean stored as 1 reads as "i:1".
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return "i:" + std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return "r:" + Shortest(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
      return "t:" +
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    case SQLITE_BLOB:
      return "b:" +
             Hex(sqlite3_column_blob(statement, column), sqlite3_column_bytes(statement, column));
    default:
      return "null";
  }
}

// Opens the database on construction and closes it on destruction. ":memory:" gives a database
// that lives only as long as this object.
struct Sqlite {
  explicit Sqlite(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  }
  ~Sqlite() { sqlite3_close(db); }
  void Exec(const std::string& sql) {
    // ASSERT_EQ in a void member returns from Exec at once on failure.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  // Every row of a query, as tags.
  Rows Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Rows rows;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // After a failed prepare the statement is null, so no rows are read. sqlite3_finalize accepts
    // a null statement.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(statement); ++c)
        rows.back().push_back(Tag(statement, c));
    }
    sqlite3_finalize(statement);
    return rows;
  }
  sqlite3* db = nullptr;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps CR LF as written, which ParseCsv needs.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One field of a fixture: its name, and its first record's value as CSV and as SQLite give it
// back (the second record is null in every field but the title and the auto-increment).
struct Expected {
  std::string field, csv, sqlite;
};

// The CR LF, the comma and the quotes force CSV to quote the cell and double the quotes, and SQL
// to escape the text.
const char* const kMemo = "Press X\r\nthen Y, \"now\"";

// A table with every .mti field type.
const char* kMtiSchema = R"({"version": 5.0, "blobBlockSize": 512, "fields": [
  {"name": "Titel", "type": "S", "size": 81}, {"name": "Nr", "type": "A"}, {"name": "Zahl", "type": "I"},
  {"name": "Preis", "type": "C"}, {"name": "Wert", "type": "F"}, {"name": "Alt", "type": "R"},
  {"name": "Ok", "type": "B"}, {"name": "Date", "type": "D"}, {"name": "Text", "type": "M"},
  {"name": "Rich", "type": "E"}, {"name": "Bild", "type": "G"}, {"name": "Daten", "type": "L"}],
  "indexes": [{"name": "Primary", "fields": ["Titel"], "options": ["primary"]},
              {"name": "ByTitle", "fields": ["Titel"], "options": ["caseInsensitive", "descending"]}]})";
const char* kMtiRecords = R"([
  {"Titel": "Caf\u00e9 Racer", "Zahl": -7, "Preis": 12.5, "Wert": 0.1, "Alt": 2.5, "Ok": true,
   "Date": "2006-09-01T10:30:00.000", "Text": "Press X\r\nthen Y, \"now\"", "Rich": "{\\rtf1 bold}",
   "Bild": "AAH+/w==", "Daten": "AA=="},
  {"Titel": "Zebra"}])";
const std::vector<Expected> kMtiExpected = {
    {"Titel", "Caf\u00e9 Racer", "t:Caf\u00e9 Racer"},
    {"Nr", "0", "i:0"},
    {"Zahl", "-7", "i:-7"},
    {"Preis", "12.5", "r:12.5"},
    {"Wert", "0.1", "r:0.1"},
    {"Alt", "2.5", "r:2.5"},
    {"Ok", "true", "i:1"},
    {"Date", "2006-09-01T10:30:00.000", "t:2006-09-01T10:30:00.000"},
    {"Text", kMemo, std::string("t:") + kMemo},
    {"Rich", "{\\rtf1 bold}", "t:{\\rtf1 bold}"},
    {"Bild", "AAH+/w==", "b:0001feff"},
    {"Daten", "AA==", "b:00"}};

// A table with every .edb field type; its name and a field name are no plain SQL identifiers.
const char* kEdbSchema =
    R"({"mode": "dfmNormal", "tables": [{"name": "update", "encrypted": true, "password": "tp",
  "blobCompression": 1, "fields": [
  {"name": "Titel", "type": "String", "size": 40}, {"name": "\u00dcber title", "type": "String", "size": 20},
  {"name": "Klein", "type": "Smallint"}, {"name": "Zahl", "type": "Integer"}, {"name": "Wort", "type": "Word"},
  {"name": "Ok", "type": "Boolean"}, {"name": "Wert", "type": "Float"}, {"name": "Preis", "type": "Currency"},
  {"name": "Bcd", "type": "BCD"}, {"name": "Tag", "type": "Date"}, {"name": "Zeit", "type": "Time"},
  {"name": "Moment", "type": "DateTime"}, {"name": "Roh", "type": "Bytes", "size": 4},
  {"name": "Daten", "type": "Blob"}, {"name": "Text", "type": "Memo"}, {"name": "Bild", "type": "Graphic"},
  {"name": "Rich", "type": "FmtMemo"}, {"name": "Breit", "type": "WideString", "size": 40},
  {"name": "Gross", "type": "Largeint"}, {"name": "Nr", "type": "AutoInc"}],
  "indexes": [{"name": "By Title", "fields": "Titel", "options": ["caseInsensitive"]},
              {"name": "ByNumber", "fields": "Zahl", "options": ["unique", "descending"]}]}]})";
const char* kEdbRecords = R"({"update": [
  {"Titel": "Caf\u00e9 Racer", "\u00dcber title": "\u00c4rger", "Klein": -3, "Zahl": 42, "Wort": 65535, "Ok": true,
   "Wert": 0.1, "Preis": 19.99, "Bcd": 1.25, "Tag": "2006-09-01", "Zeit": "10:30:15.250",
   "Moment": "2006-09-01T10:30:00.000", "Roh": "AAH+/w==", "Daten": "AA==", "Text": "Press X\r\nthen Y, \"now\"",
   "Bild": "iVBORw==", "Rich": "{\\rtf1 bold}", "Breit": "\u0152uvre", "Gross": 9007199254740993},
  {"Titel": "Zebra"}]})";
// The .edb auto-increment starts at 1. Gross is 2^53 + 1, which no double holds exactly, so it
// reads back right only if it never passes through a double.
const std::vector<Expected> kEdbExpected = {
    {"Titel", "Caf\u00e9 Racer", "t:Caf\u00e9 Racer"},
    {"\u00dcber title", "\u00c4rger", "t:\u00c4rger"},
    {"Klein", "-3", "i:-3"},
    {"Zahl", "42", "i:42"},
    {"Wort", "65535", "i:65535"},
    {"Ok", "true", "i:1"},
    {"Wert", "0.1", "r:0.1"},
    {"Preis", "19.99", "r:19.99"},
    {"Bcd", "1.25", "r:1.25"},
    {"Tag", "2006-09-01", "t:2006-09-01"},
    {"Zeit", "10:30:15.250", "t:10:30:15.250"},
    {"Moment", "2006-09-01T10:30:00.000", "t:2006-09-01T10:30:00.000"},
    {"Roh", "AAH+/w==", "b:0001feff"},
    {"Daten", "AA==", "b:00"},
    {"Text", kMemo, std::string("t:") + kMemo},
    {"Bild", "iVBORw==", "b:89504e47"},
    {"Rich", "{\\rtf1 bold}", "t:{\\rtf1 bold}"},
    {"Breit", "\u0152uvre", "t:\u0152uvre"},
    {"Gross", "9007199254740993", "i:9007199254740993"},
    {"Nr", "1", "i:1"}};

// The two records each fixture gives back, as CSV cells or SQLite tags; the second record's
// auto-increment is one above the first's.
Rows ExpectedRows(const std::vector<Expected>& fields, bool csv) {
  // The second record is null in every field but two. Its title is "Zebra", and its auto-increment
  // Nr is one above the first's: "0" gives "1" for .mti and "1" gives "2" for .edb. Null is an
  // empty cell in CSV and "null" as a tag.
  Rows rows(2);
  for (const Expected& f : fields) {
    rows[0].push_back(csv ? f.csv : f.sqlite);
    std::string second = csv ? "" : "null";
    if (f.field == "Titel") second = csv ? "Zebra" : "t:Zebra";
    if (f.field == "Nr") {
      std::string next = std::to_string(std::stoi(f.csv) + 1);
      second = csv ? next : "i:" + next;
    }
    rows[1].push_back(second);
  }
  return rows;
}

class ExportFixture : public ::testing::Test {
 protected:
  // The .mti table sits in base/, so "base" is a folder of .mti tables. The .edb table is
  // addressed as "base.edb:update".
  void SetUp() override {
    mti_ = folder_ / "base/cheat.mti";
    std::filesystem::create_directories(folder_ / "base");
    CreateMtiTable(mti_, nlohmann::json::parse(kMtiSchema), nlohmann::json::parse(kMtiRecords));
    edb_db_ = folder_ / "base.edb";
    CreateEdbDatabase(edb_db_, nlohmann::json::parse(kEdbSchema),
                      nlohmann::json::parse(kEdbRecords), "dbpw");
    edb_ = edb_db_ + ":update";
  }

  // Both passwords are set for every engine.
  ExportOptions Options(const std::string& format, const std::string& out = "") {
    ExportOptions options;
    options.format = format;
    options.out = out;
    options.open.password = "dbpw";
    options.open.table_password = "tp";
    return options;
  }

  std::string Export(const std::string& table, const std::string& format) {
    std::ostringstream out;
    ExportTables(table, Options(format), out, nullptr);
    return out.str();
  }

  // Each engine's fixture: its name, its table argument, its SQL name and its fields.
  struct Engine {
    std::string name, table, sql_name;
    const std::vector<Expected>* expected;
    int indexes;
  };
  // The .edb count of 3 includes the unique index on the auto-increment field ("update_@Nr" in the
  // schema test) beside its two declared indexes.
  std::vector<Engine> Engines() {
    return {{"mti", mti_, "cheat", &kMtiExpected, 2},
            {"edb", edb_, "\"update\"", &kEdbExpected, 3}};
  }

  // The files of the scratch folder.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    // The listing is recursive and sorted, so comparing it before and after catches any file added
    // or left over, temporary ones included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      names.push_back(entry.path().lexically_relative(folder_.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder folder_;
  std::string mti_, edb_db_, edb_;
};

// Every field type of both engines reads back equal from CSV (through a strict reader), from
// the SQL script run by SQLite, and from the SQLite export; text is UTF-8 converted once.
TEST_F(ExportFixture, EveryFieldTypeReadsBackFromEachFormat) {
  for (const Engine& engine : Engines()) {
    SCOPED_TRACE(engine.name);
    const std::string& table = engine.table;
    Rows csv = ParseCsv(Export(table, "csv"));
    // One header row plus the two records.
    ASSERT_EQ(csv.size(), 3u);
    std::vector<std::string> header;
    for (const Expected& f : *engine.expected) header.push_back(f.field);
    EXPECT_EQ(csv[0], header);
    EXPECT_EQ(Rows(csv.begin() + 1, csv.end()), ExpectedRows(*engine.expected, true));

    const Rows tags = ExpectedRows(*engine.expected, false);
    const std::string name = engine.sql_name;
    Sqlite script(":memory:");
    // The generated SQL script runs in a fresh in-memory database and must give the same tags as
    // the SQLite export.
    script.Exec(Export(table, "sql"));
    EXPECT_EQ(script.Query("SELECT * FROM " + name), tags);

    std::string file = folder_ / (std::string(engine.name) + ".sqlite");
    // Writes a new SQLite file for each engine. It goes to std::cout only as the unused text
    // stream.
    ExportTables(table, Options("sqlite", file), std::cout, nullptr);
    Sqlite exported(file);
    EXPECT_EQ(exported.Query("SELECT * FROM " + name), tags);
    EXPECT_EQ(exported.Query("SELECT count(*) FROM sqlite_master WHERE type = 'index'"),
              Rows{{"i:" + std::to_string(engine.indexes)}});
  }
}

// JSON is the dump form: the records as they were loaded, plus the engine's auto-increment.
TEST_F(ExportFixture, JsonIsTheDumpForm) {
  nlohmann::json mti = nlohmann::json::parse(Export(mti_, "json"));
  EXPECT_EQ(mti["table"], "cheat");
  EXPECT_EQ(mti["fields"][5], (nlohmann::json{{"name", "Alt"}, {"type", "R"}, {"size", 0}}));
  EXPECT_EQ(mti["records"][0]["Text"], kMemo);
  EXPECT_EQ(mti["records"][0]["Alt"], 2.5);
  nlohmann::json edb = nlohmann::json::parse(Export(edb_, "json"));
  nlohmann::json expected = nlohmann::json::parse(kEdbRecords)["update"];
  // The dump adds the auto-increment, which the loaded records lacked.
  expected[0]["Nr"] = 1;
  expected[1]["Nr"] = 2;
  // Gives the second record every key of the first, set to null, the way the dump writes missing
  // values.
  for (auto& [field, value] : expected[0].items()) {
    if (!expected[1].contains(field)) expected[1][field] = nullptr;
  }
  EXPECT_EQ(edb["records"], expected);
}

// Every field type of both engines goes out through dump --json and back in through create
// unchanged, the table named without its path; a date-time given without milliseconds and with
// a blank for the "T" reads as the full form.
TEST_F(ExportFixture, DumpReadsBackThroughCreate) {
  MtiDumpOptions json;
  json.json = true;
  std::ostringstream mti_dump, mti_again;
  DumpMtiTable(mti_, json, mti_dump);
  const nlohmann::json mti = nlohmann::json::parse(mti_dump.str());
  EXPECT_EQ(mti["table"], "cheat");
  EXPECT_EQ(mti["records"][0]["Date"], "2006-09-01T10:30:00.000");
  nlohmann::json mti_records = mti["records"];
  // The date is rewritten without milliseconds and with a blank for "T". Equal dumps after
  // recreating show that this form reads as the full one.
  mti_records[0]["Date"] = "2006-09-01 10:30:00";
  std::filesystem::create_directories(folder_ / "copy");
  CreateMtiTable(folder_ / "copy/cheat.mti", nlohmann::json::parse(kMtiSchema), mti_records);
  DumpMtiTable(folder_ / "copy/cheat.mti", json, mti_again);
  EXPECT_EQ(nlohmann::json::parse(mti_again.str()), mti);

  std::ostringstream edb_dump, edb_again;
  DumpEdbTable(edb_db_, "update", "dbpw", "tp", true, edb_dump);
  const nlohmann::json edb = nlohmann::json::parse(edb_dump.str());
  EXPECT_EQ(edb["table"], "update");
  EXPECT_EQ(edb["records"][0]["Tag"], "2006-09-01");
  EXPECT_EQ(edb["records"][0]["Zeit"], "10:30:15.250");
  nlohmann::json edb_records = edb["records"];
  // The same check for the .edb DateTime field. The Date and Time fields keep their own forms, as
  // checked above.
  edb_records[0]["Moment"] = "2006-09-01 10:30:00";
  CreateEdbDatabase(folder_ / "copy.edb", nlohmann::json::parse(kEdbSchema),
                    {{"update", edb_records}}, "dbpw");
  DumpEdbTable(folder_ / "copy.edb", "update", "dbpw", "tp", true, edb_again);
  EXPECT_EQ(nlohmann::json::parse(edb_again.str()), edb);
}

// Types, the date comment and case-insensitive indexes in the printed schema; names that are
// not plain identifiers are quoted. The postgres script writes its own literals.
TEST_F(ExportFixture, SchemaShowsTypesAndIndexes) {
  std::ostringstream sqlite, postgres, mti;
  // The sqlite dialect quotes only names that are not plain identifiers ("update", the blank and
  // the umlaut) and marks case-insensitive indexes with COLLATE NOCASE.
  PrintSchema(edb_, "sqlite", Options("sql").open, sqlite);
  EXPECT_EQ(sqlite.str(),
            "CREATE TABLE \"update\" (\n"
            "  Titel TEXT,\n  \"\u00dcber title\" TEXT,\n  Klein INTEGER,\n  Zahl INTEGER,\n  Wort "
            "INTEGER,\n"
            "  Ok INTEGER,  -- boolean: 0 or 1\n  Wert REAL,\n  Preis REAL,\n  Bcd REAL,\n"
            "  Tag TEXT,  -- date as ISO 8601 text YYYY-MM-DD, local time\n"
            "  Zeit TEXT,  -- time as ISO 8601 text HH:MM:SS.mmm, local time\n"
            "  Moment TEXT,  -- date-time as ISO 8601 text YYYY-MM-DDTHH:MM:SS.mmm, local time\n"
            "  Roh BLOB,\n  Daten BLOB,\n  Text TEXT,\n  Bild BLOB,\n  Rich TEXT,\n  Breit TEXT,\n"
            "  Gross INTEGER,\n  Nr INTEGER\n);\n"
            "CREATE UNIQUE INDEX \"update_@Nr\" ON \"update\" (Nr);\n"
            "CREATE INDEX \"update_By Title\" ON \"update\" (Titel COLLATE NOCASE);\n"
            "CREATE UNIQUE INDEX update_ByNumber ON \"update\" (Zahl DESC);\n");
  // The postgres dialect quotes every field name and writes a case-insensitive index as
  // lower(...). The size-81 Titel field comes out as VARCHAR(80).
  PrintSchema(mti_, "postgres", Options("sql").open, postgres);
  EXPECT_NE(postgres.str().find("\"Alt\" DOUBLE PRECISION,\n"), std::string::npos)
      << postgres.str();
  EXPECT_NE(postgres.str().find("\"Titel\" VARCHAR(80),\n"), std::string::npos) << postgres.str();
  EXPECT_NE(postgres.str().find("\"Bild\" BYTEA,\n"), std::string::npos) << postgres.str();
  EXPECT_NE(postgres.str().find("CREATE INDEX \"cheat_ByTitle\" ON cheat (lower(\"Titel\") DESC);"),
            std::string::npos)
      << postgres.str();

  ExportOptions options = Options("sql");
  options.dialect = "postgres";
  std::ostringstream script;
  // Postgres output writes blobs as '\x…'::bytea literals and keeps the CR LF inside a plain
  // quoted string.
  ExportTables(edb_, options, script, nullptr);
  EXPECT_NE(script.str().find("INSERT INTO \"update\" (\"Titel\", \"\u00dcber title\", "),
            std::string::npos);
  EXPECT_NE(script.str().find(
                " VALUES ('Caf\u00e9 Racer', '\u00c4rger', -3, 42, 65535, 1, 0.1, 19.99, 1.25, "
                "'2006-09-01', '10:30:15.250', '2006-09-01T10:30:00.000', "
                "'\\x0001feff'::bytea, '\\x00'::bytea, 'Press X\r\nthen Y, \"now\"', "),
            std::string::npos)
      << script.str();
}

// --filter works with both engines' expressions, accented text included.
TEST_F(ExportFixture, CountsUnderAFilter) {
  for (const Engine& engine : Engines()) {
    SCOPED_TRACE(engine.name);
    exporting::EdbOpenOptions open = Options("csv").open;
    std::ostringstream all, filtered;
    CountRecords(engine.table, open, all);
    EXPECT_EQ(all.str(), "2\n");
    // The filter holds an accented literal, and it must match under each engine's expression
    // syntax.
    open.filter = "Titel = 'Caf\u00e9 Racer'";
    CountRecords(engine.table, open, filtered);
    EXPECT_EQ(filtered.str(), "1\n");
  }
}

// A table that does not open, a wrong password or an existing output file: the message, and
// no file written or changed, temporary ones included.
TEST_F(ExportFixture, FailuresWriteNothing) {
  // The pre-existing target must keep its content "keep" through every failing case.
  std::string existing = folder_.Write("old.sqlite", "keep");
  const std::vector<std::string> before = Files();
  struct Case {
    std::string table, format, out, password, message;
  } cases[] = {
      {edb_db_ + ":missing", "csv", folder_ / "a.csv", "dbpw", "\"missing\" does not exist"},
      {edb_db_ + ":missing", "sqlite", folder_ / "a.sqlite", "dbpw", "\"missing\" does not exist"},
      {edb_, "sqlite", folder_ / "a.sqlite", "wrong", "Invalid password"},
      {folder_ / "base/none.mti", "json", folder_ / "a.json", "", ""},
      {edb_db_, "sqlite", existing, "dbpw", "already exists"},
      {mti_, "sql", existing, "", "already exists"},
      {folder_ / "none.edb", "sqlite", folder_ / "a.sqlite", "", "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + " " + c.format);
    ExportOptions options = Options(c.format, c.out);
    options.open.password = c.password;
    try {
      ExportTables(c.table, options, std::cout, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // After each case the folder must list exactly the files it had before.
    EXPECT_EQ(Files(), before);
  }
  EXPECT_EQ(ReadFile(existing), "keep");

  // With force the same existing file is replaced: a header plus two records gives three CSV rows.
  ExportOptions replace = Options("csv", existing);
  replace.force = true;
  ExportTables(mti_, replace, std::cout, nullptr);
  EXPECT_EQ(ParseCsv(ReadFile(existing)).size(), 3u);
}

// The command line: a table that does not open prints the engine's message, makes the exit
// code 3 and leaves no file.
TEST_F(ExportFixture, CommandLineErrorPrintsTheMessage) {
  CLI::App app;
  AddCommands(app);
  std::string out = folder_ / "x.csv";
  std::vector<std::string> args = {"hintarium-tool", "export", edb_db_ + ":nope", "--format", "csv",
                                   "--out",          out,      "--password",      "dbpw"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream err;
  // std::cerr is redirected into `err` and restored before the checks. The test expects parse to
  // return normally, with the message on std::cerr and exit code 3 from ExitCode().
  std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
  app.parse(static_cast<int>(argv.size()), argv.data());
  std::cerr.rdbuf(saved);
  EXPECT_EQ(ExitCode(), 3);
  EXPECT_NE(err.str().find("table \"nope\" does not exist"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The demo bases export whole into SQLite; "cheat" holds as many rows as the table has records.
TEST(ExportDemo, DemoBasesExportWhole) {
  ScratchFolder folder;
  auto source = [](const std::string& relative) {
    // HINTARIUM_SOURCE_DIR points the test at the JSON fixtures kept in the source tree.
    return std::string(HINTARIUM_SOURCE_DIR) + "/resources/issue/" + relative;
  };
  std::string issue = folder / "issue/";
  std::filesystem::create_directories(issue);
  CreateMtiTable(issue + "News.mti", ReadJsonFile(source("list.schema.json")),
                 ReadJsonFile(source("news.json")));
  CreateMtiTable(issue + "walks.mti", ReadJsonFile(source("list.schema.json")),
                 ReadJsonFile(source("walks.json")));
  CreateMtiTable(issue + "kons.mti", ReadJsonFile(source("kons.schema.json")),
                 ReadJsonFile(source("kons.json")));
  std::string demo = folder / "demo";
  // Builds the demo bases under `demo` from the issue tables made above.
  PrepareDemo(demo, issue);

  ExportOptions options;
  options.format = "sqlite";
  options.open.password = Settings::Load().InstalledBasePassword();
  // The first two bases are folders of .mti tables and the third is an .edb database.
  for (const char* base : {"/bases/2001", "/bases/2002v2", "/bases/2004/hintarium.edb"}) {
    SCOPED_TRACE(base);
    options.out = demo + base + ".sqlite";
    ExportTables(demo + base, options, std::cout, nullptr);
    // The cheat table is addressed as DB.edb:cheat in the .edb base and as cheat.mti in a folder.
    std::string cheat = std::string(base).find(".edb") != std::string::npos
                            ? demo + base + ":cheat"
                            : demo + base + "/cheat.mti";
    std::ostringstream count;
    CountRecords(cheat, options.open, count);
    Sqlite exported(options.out);
    EXPECT_EQ(exported.Query("SELECT count(*) FROM cheat"),
              Rows{{"i:" + count.str().substr(0, count.str().size() - 1)}});
    std::ostringstream tables;
    ListTables(demo + base, options.open, tables);
    std::string listed;
    for (const Rows::value_type& row :
         exported.Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      // Strips the "t:" tag. Because the query sorts by name, the test expects ListTables to print
      // the same names in the same order.
      listed += row[0].substr(2) + "\n";
    }
    EXPECT_EQ(listed, tables.str());
  }
}

}  // namespace
}  // namespace hintarium::tool
