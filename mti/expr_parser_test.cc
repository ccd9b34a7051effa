/*
 * Tests the filter parser by printing each tree in prefix form and by matching exact error texts.
 * Show writes an operator as its symbol with its children in parentheses, a field as its bare
 * name, a text constant in single quotes, and NULL and booleans unquoted. That makes precedence,
 * associativity and tokenizing visible in one string per case.
 */
#include "mti/expr_parser.h"

#include <gtest/gtest.h>

#include "mti/database_error.h"

namespace hintarium::mti {
namespace {

std::string Show(const TExprNode* node) {
  // Indexed by the ExprOperator values 0 to 9, so the order must match the enum.
  static const char* const kOps[] = {"", "AND", "OR", "NOT", "<", "<=", "=", ">=", ">", "<>"};
  if (node->kind == kExprField) return node->value.AsText();
  if (node->kind == kExprConstant)
    return node->value.IsNull()                         ? "NULL"
           : node->value.kind() == Value::Kind::Boolean ? node->value.AsText()
                                                        : "'" + node->value.AsText() + "'";
  std::string out = std::string(kOps[node->op]) + "(";
  // A NOT node has no left child and prints with a single argument.
  if (node->left) out += Show(node->left) + ",";
  return out + Show(node->right) + ")";
}

std::string ParseError(const std::string& text) {
  try {
    TExprParser::Parse(text);
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  // Returned only when no error was thrown, so an expected error that does not happen shows up as
  // "(parsed)".
  return "(parsed)";
}

TEST(ExprParserTest, TreesShowPrecedenceAndTokens) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"System = 'PC'", "=(System,'PC')"},
      {"[System]='PC'", "=(System,'PC')"},
      {"[Seite 2] <> 'a b'", "<>(Seite 2,'a b')"},
      {"NOT Flag = True AND Titel <> ''", "AND(NOT(=(Flag,True)),<>(Titel,''))"},
      {"a=1 or b=2 and c=3", "OR(=(a,'1'),AND(=(b,'2'),=(c,'3')))"},
      {"a=1 and b=2 and c=3", "AND(AND(=(a,'1'),=(b,'2')),=(c,'3'))"},
      {"a=1 or b=2 or c=3", "OR(OR(=(a,'1'),=(b,'2')),=(c,'3'))"},
      {"(a=1 or b=2) and not (c=3)", "AND(OR(=(a,'1'),=(b,'2')),NOT(=(c,'3')))"},
      {"Titel = 'O''Brien'", "=(Titel,'O'Brien')"},
      {"Nr>=-1.5E+3", ">=(Nr,'-1.5E+3')"},
      {"n<1 or n<=2 or n>3 or n>=4", "OR(OR(OR(<(n,'1'),<=(n,'2')),>(n,'3')),>=(n,'4'))"},
      {"titel = null OR nr = fAlSe", "OR(=(titel,NULL),=(nr,False))"},
      {"_x\t=\x01'y'", "=(_x,'y')"},
      {"\xE4rger = 1", "=(\xE4rger,'1')"},
      {"[AND] = [NOT]", "=(AND,NOT)"},
      {"Titel", "Titel"},
      {"'PC' = System", "=('PC',System)"},  // parses; the check rejects it
  };
  for (const auto& c : cases) {
    TExprTree tree = TExprParser::Parse(c.text);
    EXPECT_EQ(Show(tree.root), c.tree) << c.text;
    // PostOrder must end with the root, whatever the shape of the tree.
    EXPECT_EQ(tree.PostOrder().back(), tree.root);
  }
}

TEST(ExprParserTest, ErrorsNameTheOffendingToken) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"Titel = 'abc", "Unterminated string constant"},
      {"Titel = 'it''", "Unterminated string constant"},
      {"[Titel = 'a'", "Unterminated field name"},
      {"Titel # 1", "Invalid filter expression character: '#'"},
      {"Titel = \"a\"", "Invalid filter expression character: '\"'"},
      {"", "Expression expected but nothing found"},
      {"   ", "Expression expected but nothing found"},
      {"Titel =", "Expression expected but nothing found"},
      {"A = )", "Expression expected but ')' found"},
      {"NOT NOT A = 1", "Expression expected but 'NOT' found"},
      {"and = 1", "Expression expected but 'and' found"},
      {"A = 1 AND OR", "Expression expected but 'OR' found"},
      {"A = = 1", "Expression expected but '=' found"},
      {"(A = 1", "')' expected but nothing found"},
      {"(A = 1 'x''y')", "')' expected but ''x''y'' found"},
      {"(A = 1 [B])", "')' expected but '[B]' found"},
      {"A = 1 = 2", "Filter expression incorrectly terminated"},
      {"A = 1 B = 2", "Filter expression incorrectly terminated"},
      {"A = 1)", "Filter expression incorrectly terminated"},
      {std::string(500, '(') + "A=1" + std::string(500, ')'),
       "Filter expression nested too deeply"},
  };
  // Each case must fail with exactly this message. A text that parses yields "(parsed)" and fails
  // the comparison.
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

// 300 characters plus a doubled quote: only the first 256 x's are kept, and the quote beyond the
// limit is dropped too.
TEST(ExprParserTest, StringConstantsKeep256Characters) {
  std::string long_text(300, 'x');
  TExprTree tree = TExprParser::Parse("T = '" + long_text + "''" + "'");
  EXPECT_EQ(tree.root->right->value.AsText(), std::string(256, 'x'));
  // Long flat chains build no recursion.
  std::string chain = "A = 1";
  for (int i = 0; i < 5000; ++i) chain += " and A = 1";
  // Each "A = 1" gives 3 nodes and each of the 5000 ANDs adds one: 5001 * 3 + 5000 = 20003 = 5001
  // * 4 - 1.
  EXPECT_EQ(TExprParser::Parse(chain).PostOrder().size(), 5001u * 4 - 1);
}

}  // namespace
}  // namespace hintarium::mti
