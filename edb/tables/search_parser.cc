/*
 * Turns a filter text such as `a = 1 or not (b like 'x*')` into a list of conditions and a postfix
 * program of steps. A Scanner reads fields, operators and values, and an operator stack orders
 * them. `not` binds tightest, then `and`, then `or`, parentheses group, and both binary operators
 * group left to right. Conditions and program replace the stored ones only after the whole text
 * has parsed, so a parse error leaves the previous filter in place.
 */
#include "edb/tables/search_parser.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "data/exception.h"
#include "edb/tables/locate.h"

namespace hintarium::edb {

namespace {

// Every byte up to the space counts as blank, control characters included; the unsigned cast keeps
// bytes from 0x80 up from being blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Letters of Windows-1252 (ASCII and the accented letters), digits and "_".
bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u) || u == '_') return true;
  // From 0xC0 up, all bytes count but two; from 0x80 to 0xBF, only the seven listed do.
  if (u >= 0xC0) return u != 0xD7 && u != 0xF7;
  return u == 0x8A || u == 0x8C || u == 0x8E || u == 0x9A || u == 0x9C || u == 0x9E || u == 0x9F;
}

bool IsNumberChar(char c) {
  // Checks only which characters appear, not their order: `1-2` is read as one value, and `1.5e3`
  // stops before `e`, which then fails as the next token.
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Walks one text; every token read skips the blanks in front of it.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  std::string_view Rest() {
    SkipBlanks();
    return text_.substr(pos_);
  }

  // Consumes `symbol` when the text continues with it.
  bool Symbol(std::string_view symbol) {
    SkipBlanks();
    // substr clamps at the end of the text, so a symbol longer than what is left simply fails to
    // match.
    if (text_.substr(pos_, symbol.size()) != symbol) return false;
    pos_ += symbol.size();
    return true;
  }

  // Consumes a sequence of keywords ("is not null"), each ending where no name character
  // follows; nothing is consumed unless all of them are there.
  bool Words(std::initializer_list<std::string_view> words) {
    const size_t start = pos_;
    for (std::string_view word : words) {
      SkipBlanks();
      if (!Word(word)) {
        // Giving back what was read matters for `is not null`: the `is null` attempt reads `is`,
        // fails on `not`, and must return `is` to the text.
        pos_ = start;
        return false;
      }
    }
    return true;
  }

  std::string Field() {
    SkipBlanks();
    // A bracketed name may hold any characters but `]`, blanks included; only an all-blank name is
    // refused.
    if (pos_ < text_.size() && text_[pos_] == '[') {
      const size_t close = text_.find(']', pos_ + 1);
      if (close == std::string_view::npos) {
        throw Exception("Closing square bracket \"]\" expected, but not found in " +
                        Quoted(text_.substr(pos_)));
      }
      std::string name(text_.substr(pos_ + 1, close - pos_ - 1));
      bool blank = true;
      for (char c : name) blank = blank && IsBlank(c);
      if (blank) throw Exception("Invalid field name " + Quoted(name));
      pos_ = close + 1;
      return name;
    }
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    // Nothing usable at this position, including the end of the text, as after a trailing `and`.
    if (pos_ == start) throw Exception("Unexpected meet of " + Quoted(Rest()) + "  found");
    return std::string(text_.substr(start, pos_ - start));
  }

  int32_t Operator() {
    // Two-character symbols are tried before `<` and `>` so that `<=` is not split. `is null` is
    // tried before `is not null`, which works because Words backtracks.
    if (Symbol("=")) return soEqual;
    if (Symbol("<>")) return soNotEqual;
    if (Symbol("<=")) return soLessEqual;
    if (Symbol(">=")) return soGreaterEqual;
    if (Symbol("<")) return soLess;
    if (Symbol(">")) return soGreater;
    if (Words({"like"})) return soLike;
    if (Words({"not", "like"})) return soNotLike;
    if (Words({"is", "null"})) return soIsNull;
    if (Words({"is", "not", "null"})) return soIsNotNull;
    throw Exception("Operator expected, but " + Quoted(Rest()) + "  found");
  }

  // A quoted text (the quote doubled inside stands for itself), true or false, or a number.
  std::string Value(bool partial) {
    const char first = Peek();
    if (first == '\'' || first == '"') return QuotedText(first, partial);
    // Any word starting with t or f reads as a boolean: the whole run of name characters is
    // consumed, and `Tuesday` gives "true".
    if (first == 't' || first == 'T' || first == 'f' || first == 'F') {
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      return first == 't' || first == 'T' ? "true" : "false";
    }
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
    // Peek returns '\0' at the end of the text, which lands here and raises Number expected.
    if (pos_ == start) throw Exception("Number expected, but " + Quoted(Rest()) + "  found");
    return std::string(text_.substr(start, pos_ - start));
  }

 private:
  bool Word(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      // Compares the lowered text with the word, so keywords must be passed in lowercase; the
      // name-character check keeps `andy` from matching `and`.
      if (std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) return false;
    }
    const size_t end = pos_ + word.size();
    if (end < text_.size() && IsNameChar(text_[end])) return false;
    pos_ = end;
    return true;
  }

  std::string QuotedText(char quote, bool partial) {
    const size_t open = pos_;
    std::string value;
    for (size_t i = open + 1; i < text_.size(); ++i) {
      if (text_[i] != quote) {
        value.push_back(text_[i]);
      } else if (i + 1 < text_.size() && text_[i + 1] == quote) {
        value.push_back(quote);
        ++i;
      } else {
        pos_ = i + 1;
        if (partial && !value.empty() && value.back() == '*') value.pop_back();
        return value;
      }
    }
    throw Exception("Unterminated string " + std::string(text_.substr(open)));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Operators waiting on the stack of the postfix conversion.
enum class Pending : uint8_t { kOpen, kNot, kAnd, kOr };

TFilterStep::Kind StepOf(Pending op) {
  // kOpen never reaches this function: `)` pops it, and the final flush runs only once every
  // bracket is closed.
  return op == Pending::kNot ? TFilterStep::kNot
                             : (op == Pending::kAnd ? TFilterStep::kAnd : TFilterStep::kOr);
}

}  // namespace

void TSearchParser::Parse(const std::string& text, bool case_insensitive, bool partial) {
  std::vector<TFilterCondition> conditions;
  std::vector<TFilterStep> program;
  std::vector<Pending> pending;
  int32_t open = 0;
  Scanner scan(text);
  // Emits pending operators from the top while `pops` says so.
  auto reduce = [&](auto pops) {
    while (!pending.empty() && pops(pending.back())) {
      program.push_back({StepOf(pending.back()), 0});
      pending.pop_back();
    }
  };
  auto is_not = [](Pending op) { return op == Pending::kNot; };
  // `operand` is true where a condition, `not` or `(` may come, and false where `and`, `or`, `)`
  // or the end may come.
  bool operand = true;
  // Blank text skips the loop and leaves both lists empty.
  if (!scan.AtEnd()) {
    while (true) {
      if (operand) {
        if (scan.Words({"not"})) {
          pending.push_back(Pending::kNot);
        } else if (scan.Symbol("(")) {
          pending.push_back(Pending::kOpen);
          ++open;
        } else {
          TFilterCondition condition;
          condition.FieldName = scan.Field();
          condition.Operator = scan.Operator();
          if (condition.Operator != soIsNull && condition.Operator != soIsNotNull) {
            condition.Value = scan.Value(partial);
          }
          program.push_back({TFilterStep::kCondition, static_cast<int32_t>(conditions.size())});
          conditions.push_back(std::move(condition));
          // Emitting pending `not`s right after their condition makes `not` apply to that
          // condition alone: `not a = 1 and b = 2` gives a, not, b, and.
          reduce(is_not);
          operand = false;
        }
        continue;
      }
      if (scan.AtEnd()) break;
      if (scan.Words({"and"})) {
        // Popping earlier `and`s first makes `and` group left to right.
        reduce([](Pending op) { return op == Pending::kAnd; });
        pending.push_back(Pending::kAnd);
        operand = true;
      } else if (scan.Words({"or"})) {
        // `or` pops both kinds while `and` pops only `and`s, so `a = 1 or b = 2 and c = 3` gives
        // a, b, c, and, or.
        reduce([](Pending op) { return op == Pending::kAnd || op == Pending::kOr; });
        pending.push_back(Pending::kOr);
        operand = true;
      } else if (open > 0 && scan.Symbol(")")) {
        // Pops back to the matching `(`, discards it, then applies any `not` written before the
        // bracket.
        reduce([](Pending op) { return op != Pending::kOpen; });
        pending.pop_back();
        --open;
        reduce(is_not);
      } else if (open > 0) {
        throw Exception("Closing bracket \")\" expected, but " + Quoted(scan.Rest()) + " found");
      } else {
        throw Exception("End of line expected, but " + Quoted(scan.Rest()) + " found");
      }
    }
    if (open > 0) throw Exception("Closing bracket \")\" expected, but \"\" found");
    reduce([](Pending) { return true; });
  }
  conditions_ = std::move(conditions);
  program_ = std::move(program);
  case_insensitive_ = case_insensitive;
  partial_ = partial;
}

// Raises the blank-expression error; Parse itself does not raise it for blank text.
void ThrowBlankExpression() { throw Exception("TSearchParser.Parse - Expression is blank."); }

}  // namespace hintarium::edb
