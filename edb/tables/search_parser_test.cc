/*
 * Tests TSearchParser through its public view: the exact exception texts of malformed filters,
 * that a failed parse keeps the earlier result, the precedence of not, and and or as seen in the
 * postfix program, nesting far deeper than a call stack would allow, and how each field, operator
 * and value form lands in a TFilterCondition. Render turns a program into space-separated words so
 * a whole expression is compared as one string, and ParseError turns a parse into its message
 * text.
 */
#include "edb/tables/search_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "edb/tables/locate.h"

namespace hintarium::edb {
namespace {

// The postfix program as text: conditions by field name, then "not", "and", "or".
std::string Render(const TSearchParser& parser) {
  std::string out;
  // Each step adds one word, a condition by its field name, so "a = 1 or b = 2 and c = 3" renders
  // as "a b c and or": the and joins b and c before the or takes a.
  for (const TFilterStep& step : parser.Program()) {
    if (!out.empty()) out += ' ';
    switch (step.kind) {
      case TFilterStep::kCondition:
        // The step's condition index is used as a position in Conditions() as it stands.
        out += parser.Conditions()[static_cast<size_t>(step.condition)].FieldName;
        break;
      case TFilterStep::kNot:
        out += "not";
        break;
      case TFilterStep::kAnd:
        out += "and";
        break;
      case TFilterStep::kOr:
        out += "or";
        break;
    }
  }
  return out;
}

// Gives the message of the exception Parse raises, or "" when the text parses; case_insensitive is
// false for every case.
std::string ParseError(const std::string& text, bool partial = true) {
  TSearchParser parser;
  try {
    parser.Parse(text, false, partial);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(SearchParserTest, SyntaxErrorsCarryTheirMessages) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Titel = 'abc", "Unterminated string 'abc"},
      {"Titel = \"a\"\"b", "Unterminated string \"a\"\"b"},
      {"(Flag = 2", "Closing bracket \")\" expected, but \"\" found"},
      {"(Flag = 2 xor Flag = 3)", "Closing bracket \")\" expected, but \"xor Flag = 3)\" found"},
      {"Flag = 2)", "End of line expected, but \")\" found"},
      {"Flag = 2 Titel = 'a'", "End of line expected, but \"Titel = 'a'\" found"},
      {"[Titel = 'a'", "Closing square bracket \"]\" expected, but not found in \"[Titel = 'a'\""},
      {"[] = 1", "Invalid field name \"\""},
      {"[  ] = 1", "Invalid field name \"  \""},
      {"Flag 2", "Operator expected, but \"2\"  found"},
      {"Flag likeness 'a'", "Operator expected, but \"likeness 'a'\"  found"},
      {"Flag is nothing", "Operator expected, but \"is nothing\"  found"},
      {"Flag =", "Number expected, but \"\"  found"},
      {"Flag = abc", "Number expected, but \"abc\"  found"},
      {"= 2", "Unexpected meet of \"= 2\"  found"},
      {"Flag = 2 and", "Unexpected meet of \"\"  found"},
      {"()", "Unexpected meet of \")\"  found"},
      {"not", "Unexpected meet of \"\"  found"},
  };
  // Messages are compared byte for byte, so their spacing and the quoted rest of the text are part
  // of each case.
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(SearchParserTest, FailedParseKeepsThePreviousExpression) {
  TSearchParser parser;
  parser.Parse("a = 1", true, true);
  // The rejected "b = " must leave the program "a" and the case-insensitive flag from the first
  // call, though the failing call passed false.
  EXPECT_THROW(parser.Parse("b = ", false, false), std::exception);
  EXPECT_EQ(Render(parser), "a");
  EXPECT_TRUE(parser.CaseInsensitive());
  // Blanks and a tab are a valid text and empty the program, which Blank then reports.
  parser.Parse("  \t ", false, false);
  EXPECT_TRUE(parser.Blank());
  EXPECT_THROW(ThrowBlankExpression(), std::exception);
}

// "not a = 1 and b = 2" giving "a not b and" shows not takes only the nearest factor; three ors
// giving "a b or c or" show a chain groups from the left.
TEST(SearchParserTest, PrecedenceIsNotThenAndThenOr) {
  const struct {
    const char* text;
    const char* program;
  } cases[] = {
      {"a = 1 or b = 2 and c = 3", "a b c and or"},
      {"a = 1 and b = 2 or c = 3", "a b and c or"},
      {"not a = 1 and b = 2", "a not b and"},
      {"not (a = 1 or b = 2)", "a b or not"},
      {"(a = 1 or b = 2) and c = 3", "a b or c and"},
      {"a=1 AND b=2 Or NOT NOT c=3", "a b and c not not or"},
      {"((a=1))", "a"},
      {"a = 1 or b = 2 or c = 3", "a b or c or"},
      {"not(a=1)and(b=2)", "a not b and"},
  };
  for (const auto& c : cases) {
    TSearchParser parser;
    parser.Parse(c.text, false, true);
    EXPECT_EQ(Render(parser), c.program) << c.text;
  }
}

TEST(SearchParserTest, DeepNestingParsesWithoutRecursion) {
  TSearchParser parser;
  // The brackets add no steps, so 100000 pairs around one condition leave the single condition.
  const std::string text = std::string(100000, '(') + "a = 1" + std::string(100000, ')');
  parser.Parse(text, false, true);
  EXPECT_EQ(Render(parser), "a");
}

// Doubled quotes stand for one quote, true and f come back as "true" and "false", and 'Ab*' loses
// its star only when partial is set.
TEST(SearchParserTest, FieldsOperatorsAndValueForms) {
  const struct {
    const char* text;
    bool partial;
    const char* field;
    int32_t op;
    const char* value;
  } cases[] = {
      {"[Field name] = 'x'", true, "Field name", soEqual, "x"},
      {"Titel_2 <> 'x'", true, "Titel_2", soNotEqual, "x"},
      {"a<=1", true, "a", soLessEqual, "1"},
      {"a >= -1.5", true, "a", soGreaterEqual, "-1.5"},
      {"a < +2", true, "a", soLess, "+2"},
      {"a > 3", true, "a", soGreater, "3"},
      {"a LIKE 'A%'", true, "a", soLike, "A%"},
      {"a Not  Like 'A%'", true, "a", soNotLike, "A%"},
      {"a is null", true, "a", soIsNull, ""},
      {"a IS NOT NULL", true, "a", soIsNotNull, ""},
      {"a = 'it''s'", true, "a", soEqual, "it's"},
      {"a = \"say \"\"hi\"\"\"", true, "a", soEqual, "say \"hi\""},
      {"a = \"it's\"", true, "a", soEqual, "it's"},
      {"a = True", true, "a", soEqual, "true"},
      {"a = f", true, "a", soEqual, "false"},
      {"a = 'Ab*'", true, "a", soEqual, "Ab"},
      {"a = 'Ab*'", false, "a", soEqual, "Ab*"},
      {"a = ''", true, "a", soEqual, ""},
      {"a = 'x]'", true, "a", soEqual, "x]"},
  };
  for (const auto& c : cases) {
    TSearchParser parser;
    parser.Parse(c.text, false, c.partial);
    // ASSERT ends the case here so index 0 is never read from an empty vector.
    ASSERT_EQ(parser.Conditions().size(), 1u) << c.text;
    const TFilterCondition& condition = parser.Conditions()[0];
    EXPECT_EQ(condition.FieldName, c.field) << c.text;
    EXPECT_EQ(condition.Operator, c.op) << c.text;
    EXPECT_EQ(condition.Value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace hintarium::edb
