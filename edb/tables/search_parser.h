#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::edb {

// One condition of a filter text as written: field, operator (TSearchOperator code) and the
// value's text ("" for is null and is not null).
struct TFilterCondition {
  std::string FieldName;
  int32_t Operator = 0;
  std::string Value;
};

// One step of a parsed filter text in postfix order: a condition pushes its result, "not"
// replaces the top result, "and" and "or" combine the top two.
struct TFilterStep {
  enum Kind : uint8_t { kCondition, kNot, kAnd, kOr };
  Kind kind = kCondition;
  int32_t condition = 0;  // index into Conditions() for kCondition
};

// The filter language:
//
//   expression = term { "or" term }
//   term       = factor { "and" factor }
//   factor     = "not" factor | "(" expression ")" | field operator [value]
//   field      = "[" name "]" | run of letters, digits and "_"
//   value      = 'text' | "text" | true | false | number
//
// Keywords and operators ignore letter case; blanks between tokens are skipped. The parser
// keeps no recursion, so any nesting depth is safe.
class TSearchParser {
 public:
  // Parses `text`; raises the parse messages and then keeps what it held before. With
  // `partial`, a trailing "*" of a quoted value is dropped (string conditions compare only
  // as many characters as the value has). A blank text parses to a blank expression.
  void Parse(const std::string& text, bool case_insensitive, bool partial);

  bool Blank() const { return program_.empty(); }
  bool CaseInsensitive() const { return case_insensitive_; }
  bool Partial() const { return partial_; }
  const std::vector<TFilterCondition>& Conditions() const { return conditions_; }
  const std::vector<TFilterStep>& Program() const { return program_; }

 private:
  std::vector<TFilterCondition> conditions_;
  std::vector<TFilterStep> program_;
  bool case_insensitive_ = false;
  bool partial_ = false;
};

// Raised when a blank expression is evaluated.
[[noreturn]] void ThrowBlankExpression();

}  // namespace hintarium::edb
