/*
 * A recursive-descent parser for filter texts. NextToken scans one token ahead into token_,
 * token_text_ and token_op_. Each grammar method reads the current token, consumes what it
 * matches, and leaves the following token current. Every node is created in the parser's own
 * TExprTree, so the returned pointers stay owned by the tree that Parse moves out. Any error
 * throws EDatabaseError through Fail. Only parentheses recurse, and that depth is counted; AND and
 * OR chains loop instead, building left-leaning trees.
 */
#include "mti/expr_parser.h"

#include "data/text_codec.h"
#include "mti/database_error.h"

namespace hintarium::mti {

namespace {

// String constants longer than this are still read up to their closing quote, but only this many
// characters are kept.
constexpr size_t kMaxStringConstant = 256;

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool StartsName(unsigned char c) {
  // A byte from 0x81 to 0xFE may start a name, as in the test's "\xE4rger". ContinuesName does not
  // accept such bytes, so they can appear only as the first character.
  return IsAsciiLetter(c) || c == '_' || (c >= 0x81 && c <= 0xFE);
}
bool ContinuesName(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }
bool ContinuesNumber(unsigned char c) {
  // Signs, dots and exponent letters are accepted anywhere in the token, so "-1.5E+3" is one
  // number. Its form is not checked here; it becomes a text constant.
  return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

TExprTree TExprParser::Parse(const std::string& text) {
  TExprParser parser(text);
  parser.NextToken();
  TExprNode* root = parser.Expression();
  // After a complete expression only the end may follow. "A = 1 = 2" and "A = 1)" stop after the
  // first comparison and fail here.
  if (parser.token_ != Token::kEnd) parser.Fail("Filter expression incorrectly terminated");
  parser.tree_.root = root;
  // root is set only after the whole text has parsed, and the node storage moves out with it.
  return std::move(parser.tree_);
}

void TExprParser::Fail(const std::string& message) const { throw EDatabaseError(message); }

std::string TExprParser::TokenName() const {
  if (token_ == Token::kEnd) return "nothing";
  std::string name(1, '\'');
  // Shows the raw source span, so a string token keeps its quotes and any doubled quotes, as in
  // ''x''y''.
  name.append(text_, token_start_, pos_ - token_start_);
  name.push_back('\'');
  return name;
}

bool TExprParser::IsKeyword(const char* keyword) const {
  return token_ == Token::kName && EqualsIgnoreCase(token_text_, keyword);
}

void TExprParser::NextToken() {
  while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) < '!') ++pos_;
  token_start_ = pos_;
  token_text_.clear();
  token_op_ = kOpNone;
  if (pos_ >= text_.size()) {
    token_ = Token::kEnd;
    return;
  }
  unsigned char c = static_cast<unsigned char>(text_[pos_]);
  // Checks bounds first, so a '<' at the very end reads as kOpLess.
  auto next_is = [this](char want) { return pos_ + 1 < text_.size() && text_[pos_ + 1] == want; };
  if (c == '\'') {
    ReadString();
  } else if (c == '-' || IsDigit(c)) {
    while (pos_ < text_.size() && ContinuesNumber(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token_ = Token::kNumber;
    token_text_ = text_.substr(token_start_, pos_ - token_start_);
  } else if (c == '(' || c == ')') {
    token_ = c == '(' ? Token::kOpen : Token::kClose;
    ++pos_;
  } else if (c == '=' || c == '<' || c == '>') {
    token_ = Token::kOperator;
    if (c == '=') {
      token_op_ = kOpEqual;
    } else if (c == '<' && next_is('>')) {
      token_op_ = kOpNotEqual;
    } else if (next_is('=')) {
      token_op_ = c == '<' ? kOpLessEqual : kOpGreaterEqual;
    } else {
      token_op_ = c == '<' ? kOpLess : kOpGreater;
    }
    pos_ += (token_op_ == kOpEqual || token_op_ == kOpLess || token_op_ == kOpGreater) ? 1 : 2;
  } else if (StartsName(c)) {
    ++pos_;
    while (pos_ < text_.size() && ContinuesName(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token_ = Token::kName;
    token_text_ = text_.substr(token_start_, pos_ - token_start_);
  } else if (c == '[') {
    // A bracketed name runs to the first ']', so it may hold spaces or keywords: "[AND]" becomes a
    // field, not an operator.
    size_t close = text_.find(']', pos_ + 1);
    if (close == std::string::npos) Fail("Unterminated field name");
    token_ = Token::kBracketName;
    token_text_ = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
  } else {
    std::string message = "Invalid filter expression character: '";
    message.push_back(char(c));
    message.push_back('\'');
    Fail(message);
  }
}

void TExprParser::ReadString() {
  ++pos_;  // the opening quote
  for (;;) {
    // Reaching the end before a closing quote is an error, including "'it''", where the final pair
    // stands for one quote.
    if (pos_ >= text_.size()) Fail("Unterminated string constant");
    char c = text_[pos_++];
    if (c == '\'') {
      // A quote directly followed by another quote is one literal quote and does not end the
      // string.
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;  // two quotes stand for one
      } else {
        break;
      }
    }
    // Characters past the limit are dropped but still consumed, so the scan still ends at the
    // right closing quote.
    if (token_text_.size() < kMaxStringConstant) token_text_ += c;
  }
  token_ = Token::kString;
}

TExprNode* TExprParser::Binary(ExprOperator op, TExprNode* left, TExprNode* right) {
  TExprNode* node = tree_.Add(kExprOperator, op);
  node->left = left;
  node->right = right;
  return node;
}

TExprNode* TExprParser::Expression() {
  TExprNode* node = Conjunction();
  // The loop builds left-associative chains: "a or b or c" becomes OR(OR(a,b),c).
  while (IsKeyword("OR")) {
    NextToken();
    node = Binary(kOpOr, node, Conjunction());
  }
  return node;
}

TExprNode* TExprParser::Conjunction() {
  TExprNode* node = Negation();
  while (IsKeyword("AND")) {
    NextToken();
    node = Binary(kOpAnd, node, Negation());
  }
  return node;
}

TExprNode* TExprParser::Negation() {
  // NOT applies to a comparison, not to another negation, so "NOT NOT A" fails in Primary. The NOT
  // node has only a right child.
  if (!IsKeyword("NOT")) return Comparison();
  NextToken();
  return Binary(kOpNot, nullptr, Comparison());
}

TExprNode* TExprParser::Comparison() {
  TExprNode* left = Primary();
  // A comparison takes at most one operator. A second one is left current and ends in "incorrectly
  // terminated".
  if (token_ != Token::kOperator) return left;
  ExprOperator op = token_op_;
  NextToken();
  return Binary(op, left, Primary());
}

TExprNode* TExprParser::Primary() {
  TExprNode* node = nullptr;
  switch (token_) {
    case Token::kName:
      // NULL keeps the default null value.
      if (IsKeyword("NULL")) {
        node = tree_.Add(kExprConstant);
      } else if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
        node = tree_.Add(kExprConstant);
        // IsKeyword ignores letter case, so "fAlSe" gives false.
        node->value = Value::Boolean(IsKeyword("TRUE"));
      } else if (IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT")) {
        Fail("Expression expected but " + TokenName() + " found");
      } else {
        node = tree_.Add(kExprField);
        node->value = Value::Text(token_text_);
      }
      break;
    case Token::kBracketName:
      node = tree_.Add(kExprField);
      node->value = Value::Text(token_text_);
      break;
    case Token::kString:
    case Token::kNumber:
      node = tree_.Add(kExprConstant);
      // Numbers are stored as text just like strings; the node keeps no record of which token kind
      // it came from.
      node->value = Value::Text(token_text_);
      break;
    case Token::kOpen: {
      // depth_ is decremented only on success, which is enough because every failure throws.
      if (++depth_ > kMaxNesting) Fail("Filter expression nested too deeply");
      NextToken();
      node = Expression();
      // The ')' stays current until the NextToken shared by all cases consumes it.
      if (token_ != Token::kClose) Fail("')' expected but " + TokenName() + " found");
      --depth_;
      break;
    }
    default:
      Fail("Expression expected but " + TokenName() + " found");
  }
  // Every successful case leaves its last token current, so this single step consumes it.
  NextToken();
  return node;
}

}  // namespace hintarium::mti
