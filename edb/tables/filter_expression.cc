/*
 * Binds a parsed filter to one table and evaluates it, either over all physical records at once as
 * bit sets or against one record image. Both paths run the parser's postfix program on a stack: a
 * condition pushes its result, "not" rewrites the top entry, and "and" and "or" fold the top entry
 * into the one below. Every condition is three-valued, so set evaluation carries a yes set and a
 * no set, and a record in neither set is "neither". The constructor fills operations_ and
 * wide_patterns_ in step, one entry per condition index, and MatchPattern depends on that
 * alignment. Evaluate and Matches each hold a TDataManagerLock for the whole run.
 */
#include "edb/tables/filter_expression.h"

#include <cstring>
#include <utility>

#include "edb/container/collation.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_layout.h"
#include "edb/tables/wide_text.h"

namespace hintarium::edb {

namespace {

// Only like and not like can yield "neither"; every other operator is two-valued.
bool IsLike(int32_t op) { return op == soLike || op == soNotLike; }

}  // namespace

TFilterExpression::TFilterExpression(TEasyDataManager& table, const TSearchParser& parser)
    : table_(table), program_(parser.Program()) {
  // The lock covers field lookup and value conversion, which raise on unknown fields or bad
  // values.
  TDataManagerLock lock(table_);
  for (const TFilterCondition& condition : parser.Conditions()) {
    operations_.push_back(MakeSearchOperation(table_, condition.FieldName, condition.Operator,
                                              condition.Value, parser.CaseInsensitive(),
                                              parser.Partial()));
    const TSearchOperation& op = operations_.back();
    // A wide pattern is converted once here rather than once per record.
    const bool wide = IsLike(op.Operator) && table_.FieldType(op.FieldNo) == eftWideString;
    // An empty entry is pushed even for conditions that need no wide pattern, so wide_patterns_[i]
    // always belongs to operations_[i].
    wide_patterns_.push_back(wide ? TextToWide(op.Pattern) : std::u16string());
  }
}

TBitsArray TFilterExpression::Evaluate() {
  // A blank program raises before the lock is taken.
  if (program_.empty()) ThrowBlankExpression();
  TDataManagerLock lock(table_);
  // The stack assumes well-formed postfix, where each and/or finds two entries and the run ends
  // with one.
  std::vector<Sets> stack;
  for (const TFilterStep& step : program_) {
    switch (step.kind) {
      case TFilterStep::kCondition:
        stack.push_back(EvaluateCondition(operations_[static_cast<size_t>(step.condition)]));
        break;
      case TFilterStep::kNot:
        // Records in neither set stay in neither. For Titel like 'A%', yes={0,1} and no={3,4,5},
        // so "not" gives yes={3,4,5}, no={0,1}, and NULL record 2 stays out of both.
        std::swap(stack.back().yes, stack.back().no);
        break;
      case TFilterStep::kAnd:
      case TFilterStep::kOr: {
        Sets right = std::move(stack.back());
        stack.pop_back();
        Sets& left = stack.back();
        // For "and", a record is true when both sides are true and false when either is false;
        // "or" is the dual. A "neither" record joins a set only when the other side decides it.
        if (step.kind == TFilterStep::kAnd) {
          left.yes.And(right.yes);
          left.no.Or(right.no);
        } else {
          left.yes.Or(right.yes);
          left.no.And(right.no);
        }
        break;
      }
    }
  }
  // Only the yes set is returned, so "neither" records are not admitted.
  return std::move(stack.back().yes);
}

bool TFilterExpression::Matches(const uint8_t* image) {
  if (program_.empty()) ThrowBlankExpression();
  TDataManagerLock lock(table_);
  std::vector<Truth> stack;
  for (const TFilterStep& step : program_) {
    if (step.kind == TFilterStep::kCondition) {
      stack.push_back(MatchCondition(operations_[static_cast<size_t>(step.condition)], image));
      continue;
    }
    if (step.kind == TFilterStep::kNot) {
      Truth& t = stack.back();
      // Negation leaves kNeither unchanged, matching the swap of the yes and no sets in Evaluate.
      if (t != Truth::kNeither) t = t == Truth::kTrue ? Truth::kFalse : Truth::kTrue;
      continue;
    }
    const Truth right = stack.back();
    stack.pop_back();
    Truth& left = stack.back();
    // A decisive value (false for "and", true for "or") on either side wins. Otherwise one
    // "neither" makes the result "neither", and if neither side is "neither", both equal the
    // non-decisive value that left already holds. For example, "and" of kTrue and kNeither gives
    // kNeither.
    const Truth decisive = step.kind == TFilterStep::kAnd ? Truth::kFalse : Truth::kTrue;
    if (left == decisive || right == decisive) {
      left = decisive;
    } else if (left == Truth::kNeither || right == Truth::kNeither) {
      left = Truth::kNeither;
    }
  }
  // Only kTrue admits, in agreement with Evaluate returning just the yes set.
  return stack.back() == Truth::kTrue;
}

TFilterExpression::Sets TFilterExpression::EvaluateCondition(const TSearchOperation& op) {
  const int32_t count = table_.RecordCount();
  Sets sets{TBitsArray(count), TBitsArray(count)};
  // Two-valued operators take the matched records from GetMatchedRecordsArray, and the no set is
  // simply the complement over all count records.
  if (!IsLike(op.Operator)) {
    for (int32_t record : GetMatchedRecordsArray(table_, op, false)) sets.yes.Set(record);
    sets.no = sets.yes;
    sets.no.Invert();
    return sets;
  }
  // Like conditions read each record's image so that a NULL field lands in neither set.
  for (int32_t record = 0; record < count; ++record) {
    LockedRecord locked(table_, record);
    const Truth truth = MatchCondition(op, locked.image());
    if (truth == Truth::kTrue) sets.yes.Set(record);
    if (truth == Truth::kFalse) sets.no.Set(record);
  }
  return sets;
}

TFilterExpression::Truth TFilterExpression::MatchCondition(const TSearchOperation& op,
                                                           const uint8_t* image) {
  if (!IsLike(op.Operator)) {
    return IsRecordMatches(table_, op, image) ? Truth::kTrue : Truth::kFalse;
  }
  // The const_cast is needed only to build the TRecordImage for the NULL check below.
  TRecordImage record(table_.Layout(), const_cast<uint8_t*>(image));
  if (record.IsNull(op.FieldNo)) return Truth::kNeither;
  const bool match = MatchPattern(op, image);
  // Not like inverts the pattern result: a match yields kTrue under soLike and kFalse under
  // soNotLike.
  return match == (op.Operator == soLike) ? Truth::kTrue : Truth::kFalse;
}

bool TFilterExpression::MatchPattern(const TSearchOperation& op, const uint8_t* image) const {
  const TFieldHeader& field = table_.Fields()[static_cast<size_t>(op.FieldNo)];
  const uint8_t* p = image + table_.Layout().FieldOffset(op.FieldNo);
  if (field.DataType == eftWideString) {
    // The operation's position in operations_ comes from pointer difference. This holds because
    // Evaluate and Matches always pass elements of operations_ itself.
    const size_t index = static_cast<size_t>(&op - operations_.data());
    return MatchLikeWide(StoredWide(p, field.Size), wide_patterns_[index], op.CaseInsensitive);
  }
  const char* text = reinterpret_cast<const char*>(p);
  // The stored text ends at its first zero byte, or at field.Size when there is none.
  return MatchLike(std::string_view(text, strnlen(text, static_cast<size_t>(field.Size))),
                   op.Pattern, op.CaseInsensitive);
}

}  // namespace hintarium::edb
