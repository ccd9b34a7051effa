#pragma once

#include <string>

#include "mti/expr_node.h"

namespace hintarium::mti {

// Turns a filter text into a tree of TExprNode:
//   expression  = conjunction { OR conjunction }
//   conjunction = negation { AND negation }
//   negation    = [ NOT ] comparison
//   comparison  = primary [ ( = | <> | < | <= | > | >= ) primary ]
//   primary     = NULL | True | False | name | [name] | 'text' | number | ( expression )
// Keywords are names matched without regard to case. Errors are EDatabaseError with the
// filter messages ("Expression expected but 'x' found", ...).
class TExprParser {
 public:
  // Parses a whole text; a blank text is an error ("... but nothing found").
  static TExprTree Parse(const std::string& text);

  // Parentheses nest at most this deep ("Filter expression nested too deeply").
  static constexpr int kMaxNesting = 200;

 private:
  enum class Token { kEnd, kString, kNumber, kOpen, kClose, kOperator, kName, kBracketName };

  explicit TExprParser(const std::string& text) : text_(text) {}
  void NextToken();
  void ReadString();
  [[noreturn]] void Fail(const std::string& message) const;
  // The current token as an error shows it: quoted source text, or "nothing" at the end.
  std::string TokenName() const;
  // True when the current token is the keyword (a name, any letter case).
  bool IsKeyword(const char* keyword) const;

  TExprNode* Expression();
  TExprNode* Conjunction();
  TExprNode* Negation();
  TExprNode* Comparison();
  TExprNode* Primary();
  TExprNode* Binary(ExprOperator op, TExprNode* left, TExprNode* right);

  const std::string& text_;
  size_t pos_ = 0;          // where the next token starts to be looked for
  size_t token_start_ = 0;  // source span of the current token
  Token token_ = Token::kEnd;
  ExprOperator token_op_ = kOpNone;
  std::string token_text_;  // name, string or number text
  int depth_ = 0;
  TExprTree tree_;
};

}  // namespace hintarium::mti
