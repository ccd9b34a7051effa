/*
 * Turns what a user typed into an FTS5 match expression built only from quoted strings. Terms
 * splits the query into words and quoted phrases and notes trailing prefix stars; Append quotes
 * each term and drops those without a word byte. MatchExpression keeps phrases and prefixes, while
 * PlainWordsExpression breaks every term into single words with no prefixes.
 */
#include "search/match_expression.h"

#include <algorithm>
#include <vector>

namespace hintarium::search {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool HasWordCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), IsWordByte);
}

struct Term {
  std::string text;
  bool prefix = false;
};

// Appends the term as an FTS5 string; its text holds no quote.
void Append(std::string& expression, const Term& term) {
  // A term such as "-" or "(" has no word byte and is dropped, so it never yields an empty quoted
  // string.
  if (!HasWordCharacter(term.text)) return;
  if (!expression.empty()) expression += ' ';
  expression += '"' + term.text + '"';
  if (term.prefix) expression += " *";
}

std::vector<Term> Terms(const std::string& query, bool phrases_and_prefixes) {
  std::string text = query;
  bool balanced = std::count(text.begin(), text.end(), '"') % 2 == 0;
  // An odd quote count turns every quote into a space, as does plain-words mode.
  if (!balanced || !phrases_and_prefixes) std::replace(text.begin(), text.end(), '"', ' ');
  std::vector<Term> terms;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    Term term;
    if (text[i] == '"') {
      // Quotes are balanced here and unquoted words stop at a quote, so each opening quote has a
      // closing one and end is never npos.
      size_t end = text.find('"', i + 1);
      term.text = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = i;
      while (end < text.size() && !IsSpace(text[end]) && text[end] != '"') ++end;
      term.text = text.substr(i, end - i);
      i = end;
    }
    if (phrases_and_prefixes && i < text.size() && text[i] == '*') {
      term.prefix = true;
      ++i;
    }
    // Trailing stars are stripped either way; only with phrases and prefixes do they mark a
    // prefix.
    while (!term.text.empty() && term.text.back() == '*') {
      term.text.pop_back();
      term.prefix = phrases_and_prefixes;
    }
    // A star inside a term becomes a space: "a*b" becomes the phrase "a b", which plain-words mode
    // splits into "a" and "b".
    std::replace(term.text.begin(), term.text.end(), '*', ' ');
    terms.push_back(term);
  }
  return terms;
}

}  // namespace

std::string MatchExpression(const std::string& query) {
  std::string expression;
  for (const Term& term : Terms(query, true)) Append(expression, term);
  return expression;
}

std::string PlainWordsExpression(const std::string& query) {
  std::string expression;
  for (const Term& term : Terms(query, false)) {
    // A phrase's words stand alone here.
    size_t i = 0;
    // The phrase is split at spaces so each of its words becomes a term of its own.
    while (i < term.text.size()) {
      while (i < term.text.size() && IsSpace(term.text[i])) ++i;
      size_t end = i;
      while (end < term.text.size() && !IsSpace(term.text[end])) ++end;
      if (end > i) Append(expression, {term.text.substr(i, end - i), false});
      i = end;
    }
  }
  return expression;
}

}  // namespace hintarium::search
