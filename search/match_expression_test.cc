/*
 * Checks both expression builders against one table of queries, each case giving the expected
 * output of MatchExpression and of PlainWordsExpression. The cases cover plain words, a phrase,
 * prefix stars, an unbalanced quote, FTS5 operators typed as text, input with no word byte, empty
 * input, a non-ASCII word and a star inside a word.
 */
#include "search/match_expression.h"

#include <gtest/gtest.h>

namespace hintarium::search {
namespace {

TEST(MatchExpressionTest, QuotesEveryTermSoNothingTypedIsSyntax) {
  struct Case {
    const char* query;
    const char* expression;
    const char* plain_words;
  };
  const Case cases[] = {
      {"gold coins", "\"gold\" \"coins\"", "\"gold\" \"coins\""},
      {"\"gold coins\" ship", "\"gold coins\" \"ship\"", "\"gold\" \"coins\" \"ship\""},
      {"drag*", "\"drag\" *", "\"drag\""},
      {"\"iron leg\"*", "\"iron leg\" *", "\"iron\" \"leg\""},
      {"\"gold coins", "\"gold\" \"coins\"", "\"gold\" \"coins\""},  // stray quote: plain words
      {"a\"b\"c\"", "\"a\" \"b\" \"c\"", "\"a\" \"b\" \"c\""},
      {"NEAR(x y) AND title:z", "\"NEAR(x\" \"y)\" \"AND\" \"title:z\"",
       "\"NEAR(x\" \"y)\" \"AND\" \"title:z\""},
      {"- ( * \"\"", "", ""},
      {"", "", ""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"a*b", "\"a b\"", "\"a\" \"b\""},
  };
  for (const Case& c : cases) {
    // The query is streamed into a failure message, so a failing case names itself.
    EXPECT_EQ(MatchExpression(c.query), c.expression) << c.query;
    EXPECT_EQ(PlainWordsExpression(c.query), c.plain_words) << c.query;
  }
}

}  // namespace
}  // namespace hintarium::search
