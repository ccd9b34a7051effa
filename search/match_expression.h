#pragma once

#include <string>

namespace hintarium::search {

// A letter, a digit, or part of a character beyond ASCII: a byte of a word to the tokenizer.
inline bool IsWordByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The FTS5 expression for what a user typed: words (every one must occur), "phrases" and
// prefix* words. Each term becomes a quoted FTS5 string, so nothing typed is ever read as
// FTS5 syntax (AND, NEAR, column filters, parentheses). An odd number of quotes makes every
// quote an ordinary character: the text is searched as plain words. Terms without a letter or
// digit are left out; "" when nothing is left.
std::string MatchExpression(const std::string& query);

// The words of the query alone, each a quoted FTS5 string: no phrases, no prefixes.
std::string PlainWordsExpression(const std::string& query);

}  // namespace hintarium::search
