/*
 * Exercises the expression filter through a table whose fixture creates seven records indexed on
 * Titel, one with a null title and one with a null system. Results are read as the titles a walk
 * visits. The tests cover which records each text accepts and the messages of rejected texts. They
 * also check that the previous filter survives a failed change, and rejection through the error
 * path. Further tests cover record numbers and refiltering after edits, the Find operations with
 * and without filtering, and preparing again when the table opens.
 */
#include "mti/expr_filter.h"

#include <gtest/gtest.h>

#include <optional>

#include "data/day_number.h"
#include "mti/mini_table.h"
#include "mti/table_test_support.h"

namespace hintarium::mti {
namespace {

using table_test::SchemaField;

// An unset optional leaves that field null in the record.
struct Game {
  std::optional<std::string> title, system;
  int nr;
  bool flag;
  double date;
  double price;
};

class ExprFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = dir_ / "kons.mti";
    TableSchema s;
    s.fields = {SchemaField("Titel", 'S', 21), SchemaField("System", 'S', 11),
                SchemaField("Nr", 'I'),        SchemaField("Flag", 'B'),
                SchemaField("Date", 'D'),      SchemaField("Preis", 'R'),
                SchemaField("Text", 'M')};
    s.indexes = {{"Primary", {"Titel"}, 1}};
    CreateTable(name_, s);
    table_.SetTableName(name_);
    table_.Open();
    // d2004 + 0.5 is noon on the same day; d1996 + 300 is a later day of 1996.
    double d1996 = *EncodeDate(1996, 1, 1), d2004 = *EncodeDate(2004, 8, 3);
    const Game games[] = {
        {"Doom", "PC", 1, true, d1996, 9.5},        {"Doom II", "PC", 2, false, d1996 + 300, 12},
        {"Doom 3", "PC", 3, true, d2004, 49.99},    {"DOOM", "Xbox", 4, false, d2004 + 1, 20},
        {"Halo", "Xbox", 5, true, d2004 + 0.5, 30}, {"O'Brien", std::nullopt, 6, false, d1996, 1},
        {std::nullopt, "N64", 7, true, d2004, 5},
    };
    for (const Game& g : games) {
      table_.Append();
      if (g.title) table_.FieldByName("Titel").SetAsString(*g.title);
      if (g.system) table_.FieldByName("System").SetAsString(*g.system);
      table_.FieldByName("Nr").SetAsInteger(g.nr);
      table_.FieldByName("Flag").SetAsBoolean(g.flag);
      table_.FieldByName("Date").SetAsDateTime(g.date);
      table_.FieldByName("Preis").SetAsFloat(g.price);
      table_.Post();
    }
    // Records rejected because evaluation raised report their message here, so errors_ counts
    // them.
    table_.SetFilterErrorHandler(
        [this](const std::string& message) { errors_.push_back(message); });
  }

  // Titles of the records a walk visits, in index order ("-" for a null title).
  std::string Walk() {
    std::string out;
    for (table_.First(); !table_.Eof(); table_.Next())
      out += (out.empty() ? "" : "|") + (table_.FieldByName("Titel").IsNull() ? "-" : Title());
    return out;
  }

  std::string Title() { return table_.FieldByName("Titel").AsString(); }

  // Applies the text and returns the message SetFiltered raises, or "(accepted)".
  std::string FilterError(const std::string& text) {
    table_.SetFilter(text);
    try {
      table_.SetFiltered(true);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(accepted)";
  }

  ScratchFolder dir_;
  std::string name_;
  TMiniTable table_;
  std::vector<std::string> errors_;
};

constexpr unsigned kCi = foCaseInsensitive, kNoPartial = foNoPartialCompare;

// Traces: the walk puts the null title first and "DOOM" before "Doom". 'Doom*' compares four
// bytes, so "Doom 3" matches. An ordering on the null title raises, so that record is rejected
// with one error, even when the other side of AND or OR already decides. "Titel <> 'Doom*'"
// accepts the null title, since <> holds unless both sides are null.
TEST_F(ExprFilterTest, TextsAcceptTheirRecords) {
  const struct {
    const char* text;
    unsigned options;
    const char* titles;
    size_t errors = 0;  // records rejected through the error path
  } cases[] = {
      {"", 0, "-|DOOM|Doom|Doom 3|Doom II|Halo|O'Brien"},
      {"System = 'PC'", 0, "Doom|Doom 3|Doom II"},
      {"[system] = 'PC'", 0, "Doom|Doom 3|Doom II"},
      {"Titel = 'Doom*'", 0, "Doom|Doom 3|Doom II"},
      {"Titel <> 'Doom*'", 0, "-|DOOM|Halo|O'Brien"},
      {"Titel = 'doom*'", kCi, "DOOM|Doom|Doom 3|Doom II"},
      {"Titel = 'doom*'", kCi | kNoPartial, "DOOM|Doom"},
      {"Titel = 'Doom*'", kNoPartial, ""},
      {"Titel = 'doom'", kCi, "DOOM|Doom"},
      {"Titel = 'doom'", 0, ""},
      {"Titel = '*'", 0, "DOOM|Doom|Doom 3|Doom II|Halo|O'Brien"},
      {"Titel >= 'Doom*' and Titel < 'H'", 0, "Doom|Doom 3|Doom II", 1},
      {"Titel > 'Doom'", 0, "Doom 3|Doom II|Halo|O'Brien", 1},
      {"Titel < 'doom 3'", kCi, "DOOM|Doom", 1},
      {"Titel = NULL", 0, "-"},
      {"Titel <> null", 0, "DOOM|Doom|Doom 3|Doom II|Halo|O'Brien"},
      {"System = NULL OR Nr = 1", 0, "Doom|O'Brien"},
      {"System = 'Xbox' OR (Nr = 1 AND Flag = True)", 0, "DOOM|Doom|Halo"},
      // A side that can raise is evaluated even when the other side decides.
      {"System = 'PC' AND Titel > 'A'", 0, "Doom|Doom 3|Doom II", 1},
      {"System = 'N64' OR Titel > 'A'", 0, "DOOM|Doom|Doom 3|Doom II|Halo|O'Brien", 1},
      {"Titel = 'O''Brien'", 0, "O'Brien"},
      {"NOT Flag = True AND Titel <> ''", 0, "DOOM|Doom II|O'Brien"},
      {"NOT (Flag = True AND Nr > 3)", 0, "DOOM|Doom|Doom 3|Doom II|O'Brien"},
      {"Nr >= 2 and Nr < '4'", 0, "Doom 3|Doom II"},
      {"Flag = 'f'", 0, "DOOM|Doom II|O'Brien"},
      {"Flag = 'TRUE' and Nr <= 3", 0, "Doom|Doom 3"},
      {"Preis > 9.5", 0, "DOOM|Doom 3|Doom II|Halo"},
      {"Preis < '2,5'", 0, "O'Brien"},
      {"Date = '01.01.1996'", 0, "Doom|O'Brien"},
      {"Date > '2004-08-03' AND Date < '2004-08-04T12:00:00.000'", 0, "DOOM|Halo"},
  };
  // Filtering is switched off before text and options change, then on again, so each case starts
  // fresh.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    errors_.clear();
    table_.SetFiltered(false);
    table_.SetFilter(c.text);
    table_.SetFilterOptions(c.options);
    table_.SetFiltered(true);
    std::string titles = Walk();
    EXPECT_EQ(titles, c.titles);
    // The number of titles walked is the separators plus one, or zero for an empty walk.
    size_t walked = titles.empty() ? 0 : size_t(std::count(titles.begin(), titles.end(), '|') + 1);
    EXPECT_EQ(table_.RecordCount(), int(walked));
    EXPECT_EQ(errors_.size(), c.errors);  // the state is cached: one error per record
  }
}

// Every text must fail while filtering is switched on; the table then stays open and unfiltered
// with all seven records.
TEST_F(ExprFilterTest, BadTextsRaiseAndLeaveTheTableUnfiltered) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"'PC' = System", "Error in filter expression evaluation"},
      {"Titel", "Error in filter expression evaluation"},
      {"True", "Error in filter expression evaluation"},
      {"Titel = System", "Error in filter expression evaluation"},
      {"Titel = 'a' AND Nr", "Error in filter expression evaluation"},
      {"NOT Nr", "Error in filter expression evaluation"},
      {"Titel > NULL", "Filter expression error. <> operators not valid for null comparisons"},
      {"Nr <= null", "Filter expression error. <> operators not valid for null comparisons"},
      {"Nr = 'abc'", "abc is not a valid data value"},
      {"Nr = 1.5", "1.5 is not a valid data value"},
      {"Preis = '9x'", "9x is not a valid data value"},
      {"Date = 'tomorrow'", "tomorrow is not a valid data value"},
      {"Flag = 'yes'", "yes is not a valid boolean data value."},
      {"Flag = 1", "1 is not a valid boolean data value."},
      {"Seite = 1", "Field 'Seite' not found"},
      {"   ", "Expression expected but nothing found"},
      {"A = 1 = 2", "Filter expression incorrectly terminated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterError(c.text), c.message) << c.text;
    EXPECT_TRUE(table_.Active());
    EXPECT_FALSE(table_.Filtered());
    EXPECT_EQ(table_.RecordCount(), 7);
  }
}

// The first change fails in parsing and the second in preparing; both raise from SetFilter itself,
// and the old text and filtering remain.
TEST_F(ExprFilterTest, FailedFilterChangeKeepsThePreviousText) {
  table_.SetFilter("System = 'PC'");
  table_.SetFiltered(true);
  table_.Last();
  try {
    table_.SetFilter("System = ");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Expression expected but nothing found");
  }
  EXPECT_EQ(table_.Filter(), "System = 'PC'");
  EXPECT_TRUE(table_.Filtered());
  EXPECT_EQ(Walk(), "Doom|Doom 3|Doom II");
  EXPECT_THROW(table_.SetFilter("Titel > NULL"), EDatabaseError);
  EXPECT_EQ(table_.Filter(), "System = 'PC'");
  EXPECT_EQ(table_.RecordCount(), 3);
  // A good change reparses and moves to the first accepted record.
  table_.SetFilter("Titel = 'Halo'");
  EXPECT_EQ(Title(), "Halo");
  EXPECT_EQ(table_.RecordCount(), 1);
}

TEST_F(ExprFilterTest, OrderingWithANullFieldRejectsThroughTheErrorPath) {
  table_.SetFilter("System >= 'A'");
  table_.SetFiltered(true);
  // O'Brien is missing from the walk because its null system meets an ordering comparison.
  EXPECT_EQ(Walk(), "-|DOOM|Doom|Doom 3|Doom II|Halo");  // O'Brien has no system
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.front(), "Invalid variant operation");
  // A memo field cannot be read while filtering: every record is rejected the same way.
  errors_.clear();
  table_.SetFilter("Text = 'x'");
  // Setting the text while filtered applies it at once.
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_EQ(errors_.front(), "Unable to access blob fields in filter mode");
}

// RecNo counts rejected records too: with 'PC' or 'N64' accepted, Doom is third in index order
// after the null title and DOOM.
TEST_F(ExprFilterTest, RecNoCountsRejectedRecordsAndChangesAreRefiltered) {
  table_.SetFilter("System = 'PC' OR System = 'N64'");
  table_.SetFiltered(true);
  EXPECT_EQ(table_.RecordCount(), 4);
  table_.First();
  EXPECT_EQ(table_.RecNo(), 1);  // the null title sorts first
  table_.Next();
  EXPECT_EQ(Title(), "Doom");
  EXPECT_EQ(table_.RecNo(), 3);  // DOOM (Xbox) before it is counted too
  table_.Edit();
  table_.FieldByName("System").SetAsString("Mac");
  table_.Post();  // no longer accepted: the cursor moves on
  EXPECT_EQ(Title(), "Doom 3");
  EXPECT_EQ(table_.RecordCount(), 3);
  table_.Append();
  table_.FieldByName("Titel").SetAsString("Quake");
  table_.FieldByName("System").SetAsString("PC");
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 4);
  EXPECT_EQ(Walk(), "-|Doom 3|Doom II|Quake");
  // An event filter narrows the expression further.
  table_.SetOnFilterRecord([](TMiniTable& t) { return t.FieldByName("Nr").AsInteger() != 3; });
  EXPECT_EQ(Walk(), "-|Doom II|Quake");
  table_.SetOnFilterRecord(nullptr);
  table_.SetFilterOptions(kNoPartial);  // reparses and starts over
  EXPECT_EQ(table_.RecNo(), 1);
  table_.Last();
  table_.Delete();  // Quake: its state goes with it
  // The cursor lands on the accepted record before the deleted last one.
  EXPECT_EQ(Title(), "Doom II");
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(Walk(), "-|Doom 3|Doom II");
  // Within a range only the range's records count.
  table_.SetRange({"Doom"}, {"Doom zzz"});
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Walk(), "Doom 3|Doom II");
  table_.CancelRange();
  table_.SetFiltered(false);
  EXPECT_EQ(table_.RecordCount(), 7);
}

// The Find operations apply the filter text without filtering. The table keeps all seven records,
// and a failed FindNext or FindPrior leaves the cursor where it was. Ordinary moves step through
// every record.
TEST_F(ExprFilterTest, FindOperationsOnAnUnfilteredTable) {
  table_.SetFilter("System = 'PC'");
  EXPECT_TRUE(table_.FindFirst());
  EXPECT_EQ(Title(), "Doom");
  EXPECT_TRUE(table_.FindNext());
  EXPECT_EQ(Title(), "Doom 3");
  EXPECT_TRUE(table_.FindNext());
  EXPECT_EQ(Title(), "Doom II");
  EXPECT_FALSE(table_.FindNext());
  EXPECT_EQ(Title(), "Doom II");
  EXPECT_FALSE(table_.Filtered());
  EXPECT_EQ(table_.RecordCount(), 7);
  table_.Next();  // the unfiltered walk goes on past the last match
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(Title(), "Halo");
  EXPECT_TRUE(table_.FindPrior());
  EXPECT_EQ(Title(), "Doom II");
  EXPECT_TRUE(table_.FindLast());
  EXPECT_EQ(Title(), "Doom II");
  table_.Prior();
  EXPECT_EQ(Title(), "Doom 3");
  // The null title, DOOM, Doom and Doom 3 give Doom 3 record number 4.
  EXPECT_EQ(table_.RecNo(), 4);
  table_.First();
  EXPECT_FALSE(table_.FindPrior());
  EXPECT_TRUE(table_.FieldByName("Titel").IsNull());
  // Nothing to find: the cursor stays on a record.
  table_.SetFilter("Nr > 100");
  EXPECT_FALSE(table_.FindFirst());
  EXPECT_FALSE(table_.Eof());
  EXPECT_FALSE(table_.FindLast());
  // Errors of the text are raised by the call.
  table_.SetFilter("Nr > ");
  EXPECT_THROW(table_.FindFirst(), EDatabaseError);
  EXPECT_EQ(table_.RecordCount(), 7);
  // Without a filter every record counts.
  table_.SetFilter("");
  EXPECT_TRUE(table_.FindLast());
  EXPECT_EQ(Title(), "O'Brien");
  EXPECT_FALSE(table_.FindNext());
}

// While filtered, Find operations honour both the expression and the event: only Doom, Doom 3 and
// Halo have Flag true and a title.
TEST_F(ExprFilterTest, FindOperationsWhileFiltered) {
  table_.SetFilter("Flag = True");
  table_.SetFiltered(true);
  table_.SetOnFilterRecord([](TMiniTable& t) { return !t.FieldByName("Titel").IsNull(); });
  EXPECT_TRUE(table_.FindFirst());
  EXPECT_EQ(Title(), "Doom");
  EXPECT_TRUE(table_.FindLast());
  EXPECT_EQ(Title(), "Halo");
  EXPECT_FALSE(table_.FindNext());
  EXPECT_TRUE(table_.FindPrior());
  EXPECT_EQ(Title(), "Doom 3");
  EXPECT_EQ(table_.RecordCount(), 3);
}

// A filter set on a closed table is prepared during Open; a bad text makes Open raise and leaves
// the table closed.
TEST_F(ExprFilterTest, FilterOfAClosedTableIsParsedOnOpen) {
  table_.Close();
  table_.SetFilter("Nr = 'x'");
  table_.SetFiltered(true);
  EXPECT_THROW(table_.Open(), EDatabaseError);
  EXPECT_FALSE(table_.Active());
  table_.SetFilter("Nr > 5");
  table_.Open();
  // Nr > 5 accepts O'Brien (6) and the null-title record (7).
  EXPECT_EQ(Walk(), "-|O'Brien");
  table_.Close();
  table_.Open();  // the fields are new: the text is prepared again
  EXPECT_EQ(table_.RecordCount(), 2);
}

}  // namespace
}  // namespace hintarium::mti
