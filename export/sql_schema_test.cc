#include "export/sql_schema.h"

#include <gtest/gtest.h>

#include "data/exception.h"

namespace hintarium::exporting {
namespace {

// Plain identifiers stand bare; reserved words, spaces, quotes, digits first, letters beyond
// ASCII and (for postgres, which folds them) upper-case letters are quoted.
TEST(SqlSchema, QuotesNamesThatAreNoPlainIdentifiers) {
  struct Case {
    std::string name, sqlite, postgres;
  } cases[] = {
      {"titel", "titel", "titel"},
      {"Titel", "Titel", "\"Titel\""},
      {"_x1", "_x1", "_x1"},
      {"update", "\"update\"", "\"update\""},
      {"Order", "\"Order\"", "\"Order\""},
      {"Sub title", "\"Sub title\"", "\"Sub title\""},
      {"2nd", "\"2nd\"", "\"2nd\""},
      {"a\"b", "\"a\"\"b\"", "\"a\"\"b\""},
      {"Gr\u00f6\u00dfe", "\"Gr\u00f6\u00dfe\"", "\"Gr\u00f6\u00dfe\""},
      {"a;DROP TABLE x", "\"a;DROP TABLE x\"", "\"a;DROP TABLE x\""},
      {"", "\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteIdentifier(c.name, SqlDialect::Sqlite), c.sqlite) << c.name;
    EXPECT_EQ(QuoteIdentifier(c.name, SqlDialect::Postgres), c.postgres) << c.name;
  }
}

// Index names are made unique per table; case-insensitive keys use NOCASE only on text.
TEST(SqlSchema, IndexesCarryTheTableNameAndTheirKeyOptions) {
  TableShape shape;
  shape.name = "cheat";
  shape.columns = {{"Titel", FieldKind::String, 80, false, "S"},
                   {"Zahl", FieldKind::Integer, 0, false, "I"}};
  shape.indexes = {{"", {{0, false, true}, {1, true, true}}, true},
                   {"By Title", {{0, true, false}}, false}};
  std::vector<std::string> sqlite = CreateIndexSql(shape, SqlDialect::Sqlite);
  ASSERT_EQ(sqlite.size(), 2u);
  EXPECT_EQ(sqlite[0], "CREATE UNIQUE INDEX cheat_0 ON cheat (Titel COLLATE NOCASE, Zahl DESC);\n");
  EXPECT_EQ(sqlite[1], "CREATE INDEX \"cheat_By Title\" ON cheat (Titel DESC);\n");
  EXPECT_EQ(CreateIndexSql(shape, SqlDialect::Postgres)[0],
            "CREATE UNIQUE INDEX cheat_0 ON cheat (lower(\"Titel\"), \"Zahl\" DESC);\n");
  EXPECT_THROW(DialectNamed("mysql"), Exception);
}

}  // namespace
}  // namespace hintarium::exporting
