/*
 * Checks filter expressions through MakeDatasetFilter on a six-record table, writing the admitted
 * physical record numbers as a digit string. Each expression case runs on the table both without
 * and with indexes, and Matches on every record image must agree with the bit from Evaluate.
 * Further tests cover prefix matching of wide strings, the exact messages of binding errors, a
 * blank expression, and the partial-compare rule used when MakeDatasetFilter's last argument is
 * true.
 */
#include "edb/tables/filter_expression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/day_number.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/table_test_util.h"

namespace hintarium::edb {
namespace {

using table_test::Client;
using table_test::Field;
using table_test::MessageOf;
using table_test::ScratchDatabase;

// Records 0-5 in physical order; Titel NULL in 2, Flag NULL in 5.
struct FilterTable {
  // The indexed variant adds case-sensitive and case-insensitive Titel indexes, a compound
  // Flag;Titel index, and Datum and Wide indexes, so the same cases also run where an index can
  // serve the condition.
  explicit FilterTable(bool indexed) {
    TTableSchema schema =
        table_test::Schema("cheat", {Field("Titel", eftString, 40), Field("Flag", eftInteger),
                                     Field("Preis", eftFloat), Field("Datum", eftDate),
                                     Field("Aktiv", eftBoolean), Field("Wide", eftWideString, 40)});
    if (indexed) {
      schema.Indexes = {{"ByTitel", "Titel", "", "", 0},
                        {"ByTitelCi", "Titel", "", "", kEdbIndexCaseInsensitive},
                        {"ByFlag", "Flag;Titel", "", "", 0},
                        {"ByDatum", "Datum", "", "", 0},
                        {"ByWide", "Wide", "", "", 0}};
    }
    CreateTables(db.Manager(), {schema});
    access = std::make_unique<TTableAccess>(db.Manager(), "cheat", Client());
    Add("Abc", Value::Integer(2), 1.5, "2006-09-01", true, "Abc");
    Add("Ab", Value::Integer(2), 2.5, "2006-09-02", false, "xbx");
    // This record's empty Titel and Wide are stored as NULL. That is why "Titel is null" and
    // "Titel = ''" both admit only 2, and why "Wide not like 'x%'" leaves 2 out.
    Add("", Value::Integer(2), 3.5, "2006-09-03", true, "");
    // The empty date becomes a NULL Datum (only 3 for "Datum is null"), and Preis -1 is the only
    // value below -0.5.
    Add("Xyz", Value::Integer(2), -1, "", false, "XYZ");
    Add("abc", Value::Integer(1), 0, "2006-09-01", true, "abc");
    // Flag is NULL here, yet "Flag <> 2" and "Flag < 2" admit 5, because non-like conditions are
    // two-valued.
    Add("Bcd", Value(), 10, "2006-09-05", false, "b");
  }
  void Add(const std::string& titel, Value flag, double preis, const std::string& datum, bool aktiv,
           const std::string& wide) {
    access->Append({{"Titel", Value::Text(titel)},
                    {"Flag", flag},
                    {"Preis", Value::Float(preis)},
                    {"Datum", datum.empty() ? Value() : Value::DateTime(*TextToDayNumber(datum))},
                    {"Aktiv", Value::Boolean(aktiv)},
                    {"Wide", Value::Text(wide)}});
  }
  TEasyDataManager& Table() { return access->Manager(); }

  ScratchDatabase db;
  std::unique_ptr<TTableAccess> access;
};

// The result is one digit per set bit, e.g. {true,false,true} gives "02". This reads unambiguously
// only while record numbers stay below 10.
std::string Admitted(const std::vector<bool>& bits) {
  std::string out;
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out += std::to_string(i);
  }
  return out;
}

// Every case on a table without and with fitting indexes; the single-record test agrees
// with the set evaluation on every record.
TEST(FilterExpressionTest, AdmitsTheMatchingRecords) {
  // The case-insensitive option and the option that turns off partial string comparison.
  const unsigned ci = foCaseInsensitive, exact = foNoPartialCompare;
  // Without the exact option, "Titel = 'Ab'" also admits the prefix match "Abc" (0). "not (Titel
  // like 'A%')" and "Titel not like 'A%'" both admit only 3, since NULL record 2 stays out either
  // way. "Flag = '2'" and "Aktiv = 'TRUE'" show text values converted to the field type.
  const struct {
    const char* text;
    unsigned options;
    const char* admitted;  // physical record numbers
  } cases[] = {
      {"[Flag] = 2 and not (Titel like 'A%')", 0, "3"},
      {"Flag = 2 and Titel not like 'A%'", 0, "3"},
      {"not not Titel like 'A%'", 0, "01"},
      {"not (Titel like 'A%' and Flag = 1)", 0, "012345"},
      {"not (Titel like 'Q%' or Flag = 7)", 0, "01345"},
      {"Titel like 'Q%' or Flag = 2", 0, "0123"},
      {"Titel like '%b%'", ci, "0145"},
      {"Titel like 'a_c'", 0, "4"},
      {"Titel = 'Ab'", 0, "01"},
      {"Titel = 'Ab'", exact, "1"},
      {"Titel = 'Ab*'", exact, ""},
      {"Titel = 'Ab*'", 0, "01"},
      {"Titel = 'ab'", ci, "014"},
      {"Titel = 'ab'", ci | exact, "1"},
      {"Titel > 'B'", exact, "35"},
      {"Titel is null", 0, "2"},
      {"Titel = ''", 0, "2"},
      {"Titel is not null", 0, "01345"},
      {"Titel <> ''", exact, "01345"},
      {"Flag < 2", 0, "45"},
      {"Flag <= 1 or Flag >= 2 and Titel = 'Xyz'", 0, "345"},
      {"(Flag <= 1 or Flag >= 2) and Titel = 'Xyz'", 0, "3"},
      {"Flag <> 2", 0, "45"},
      {"Flag = '2'", 0, "0123"},
      {"Preis >= 1.5", 0, "0125"},
      {"Preis < -0.5", 0, "3"},
      {"Datum = '2006-09-01'", 0, "04"},
      {"Datum > '2006-09-02'", 0, "25"},
      {"Datum is null", 0, "3"},
      {"Aktiv = true", 0, "024"},
      {"Aktiv = False", 0, "135"},
      {"Aktiv = 'TRUE'", 0, "024"},
      {"Wide like 'x%'", 0, "1"},
      {"Wide like 'x%'", ci, "13"},
      {"Wide not like 'x%'", 0, "0345"},
      {"Wide = 'ab'", ci, "04"},
      {"Wide = 'A'", 0, "0"},
      {"Wide = 'x'", 0, "1"},
      {"Wide < 'b'", 0, "024"},
      {"Wide = 'abc'", exact, "4"},
      {"RecordID = 2 or RecordID > 5", 0, "15"},
  };
  // A fresh table is built for each variant so that both start with identical records.
  for (bool indexed : {false, true}) {
    FilterTable table(indexed);
    TEasyDataManager& manager = table.Table();
    // The AutoInc field goes by its own name.
    const std::string autoinc = manager.Header().AutoIncFieldName;
    for (const auto& c : cases) {
      std::string text = c.text;
      // The starts-with test catches the RecordID case, which is rewritten with the table's
      // bracketed AutoInc name.
      if (text.rfind("RecordID", 0) == 0) {
        text = "[" + autoinc + "] = 2 or [" + autoinc + "] > 5";
      }
      std::unique_ptr<TDatasetFilter> filter = MakeDatasetFilter(manager, text, c.options, false);
      const std::vector<bool> bits = filter->Evaluate();
      EXPECT_EQ(Admitted(bits), c.admitted) << c.text << " indexed=" << indexed;
      // One buffer of RecordSize bytes is reused for every record read.
      std::vector<uint8_t> image(static_cast<size_t>(manager.Layout().RecordSize()));
      for (int32_t record = 0; record < manager.RecordCount(); ++record) {
        manager.ReadRecord(record, image.data());
        // Any disagreement here means the single-record path and the set path treat a condition
        // differently.
        EXPECT_EQ(filter->Matches(image.data()), bits[static_cast<size_t>(record)])
            << c.text << " record " << record;
      }
    }
  }
}

// A partial condition on a wide string admits every record with that prefix, with or without an
// index on the field, although the collation puts other texts between them.
TEST(FilterExpressionTest, WidePrefixesAreFoundAcrossTheCollationOrder) {
  // The texts include literal % and _ characters. Case-sensitive "Wide = 'A'" admits "Abc" and
  // "A_c", while the case-insensitive form admits everything but "Zz".
  for (bool indexed : {false, true}) {
    ScratchDatabase db;
    TTableSchema schema = table_test::Schema("w", {Field("Wide", eftWideString, 24)});
    if (indexed) schema.Indexes = {{"ByWide", "Wide", "", "", 0}};
    CreateTables(db.Manager(), {schema});
    TTableAccess access(db.Manager(), "w", Client());
    for (const char* text : {"Abc", "a%b", "A_c", "ab", "Zz"})
      access.Append({{"Wide", Value::Text(text)}});
    const struct {
      const char* text;
      unsigned options;
      const char* admitted;
    } cases[] = {{"Wide = 'A'", 0, "02"},
                 {"Wide = 'a'", 0, "13"},
                 {"Wide = 'A'", foCaseInsensitive, "0123"},
                 {"Wide <> 'A'", 0, "134"}};
    for (const auto& c : cases) {
      std::unique_ptr<TDatasetFilter> filter =
          MakeDatasetFilter(access.Manager(), c.text, c.options, false);
      EXPECT_EQ(Admitted(filter->Evaluate()), c.admitted) << c.text << " indexed=" << indexed;
    }
  }
}

// Every case raises while the filter is built, and the message must match exactly.
TEST(FilterExpressionTest, BindingErrorsCarryTheirMessages) {
  FilterTable table(false);
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Nope = 1", "Error in TEasyDataManager.InternalGetFieldNo - field \"Nope\" not found!"},
      {"Flag = 1 or [titel ] = 'a'",
       "Error in TEasyDataManager.InternalGetFieldNo - field \"titel \" not found!"},
      {"Flag like '1%'",
       "Error in TEasyDataSet.PrepareValueBuffer - 'like / not like' operation call with not "
       "string field!"},
      {"Flag = 'x'", "'x' is not a valid integer value"},
      {"Datum = 'gestern'", "'gestern' is not a valid date and time"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { MakeDatasetFilter(table.Table(), c.text, 0, false); }), c.message)
        << c.text;
  }
  // Field names ignore letter case; the table is untouched by all of the above.
  EXPECT_EQ(Admitted(MakeDatasetFilter(table.Table(), "TITEL = 'Xyz'", 0, false)->Evaluate()), "3");
  EXPECT_EQ(table.Table().RecordCount(), 6);
}

TEST(FilterExpressionTest, BlankExpressionRaisesWhenEvaluated) {
  FilterTable table(false);
  // Parsing a blank text succeeds; the error appears only on evaluation.
  std::unique_ptr<TDatasetFilter> filter = MakeDatasetFilter(table.Table(), "  ", 0, false);
  EXPECT_EQ(MessageOf([&] { filter->Evaluate(); }), "TSearchParser.Parse - Expression is blank.");
}

// With the last argument true, "Titel = 'Ab'" is exact, unlike the same text with options 0 in the
// first test.
TEST(FilterExpressionTest, FindComparesPartiallyOnlyForATrailingStar) {
  FilterTable table(false);
  auto admitted = [&](const std::string& text, unsigned options) {
    return Admitted(MakeDatasetFilter(table.Table(), text, options, true)->Evaluate());
  };
  EXPECT_EQ(admitted("Titel = 'Ab'", 0), "1");
  EXPECT_EQ(admitted("Titel = 'Ab*'", 0), "01");
  EXPECT_EQ(admitted("Titel = 'Ab*'", foNoPartialCompare), "");
}

}  // namespace
}  // namespace hintarium::edb
