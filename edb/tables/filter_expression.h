#pragma once

#include <cstdint>
#include <vector>

#include "edb/tables/filter_bits.h"
#include "edb/tables/locate.h"
#include "edb/tables/search_parser.h"

namespace hintarium::edb {

class TEasyDataManager;

// A parsed filter text bound to one open table: every field looked up and every value
// converted to its field's type.
//
// A condition is true, false or, for like and not like on a NULL field, neither: NULL
// matches neither like nor not like. "not" swaps true and false and leaves "neither" as it
// is, "and" and "or" follow; a record is admitted when the whole expression is true. So
// "not (Titel like 'A%')" leaves out NULL titles just as "Titel not like 'A%'" does, and
// every other condition is plainly inverted by "not".
class TFilterExpression {
 public:
  // Raises the field-not-found message for an unknown field and the conversion messages
  // of the values.
  TFilterExpression(TEasyDataManager& table, const TSearchParser& parser);

  // The admitted records over every physical record number; a blank expression raises.
  TBitsArray Evaluate();
  // One record image (RecordSize bytes) tested alone.
  bool Matches(const uint8_t* image);

 private:
  // The records for which a condition is true, and those for which it is false.
  struct Sets {
    TBitsArray yes, no;
  };
  enum class Truth : uint8_t { kFalse, kTrue, kNeither };

  Sets EvaluateCondition(const TSearchOperation& op);
  Truth MatchCondition(const TSearchOperation& op, const uint8_t* image);
  // like on a non-NULL field value.
  bool MatchPattern(const TSearchOperation& op, const uint8_t* image) const;

  TEasyDataManager& table_;
  std::vector<TFilterStep> program_;
  std::vector<TSearchOperation> operations_;
  std::vector<std::u16string> wide_patterns_;  // for WideString fields
};

}  // namespace hintarium::edb
