#pragma once

// Search conditions over one table's records, the records that match them, and the choice
// of an index that answers them; what Locate, Lookup and the filter language build on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edb/tables/index_header.h"

namespace hintarium::edb {

class TEasyDataManager;

// Operator codes, in the order the filter parser tries them.
enum TSearchOperator : int32_t {
  soEqual = 0,
  soNotEqual = 1,
  soLessEqual = 2,
  soGreaterEqual = 3,
  soLess = 4,
  soGreater = 5,
  soLike = 6,
  soNotLike = 7,
  soIsNull = 8,
  soIsNotNull = 9,
};

// One condition: field, operator and a value held in a record image.
struct TSearchOperation {
  int32_t FieldNo = 0;  // -1: the AutoInc field (RecordID)
  std::string FieldName;
  int32_t Operator = soEqual;
  bool Partial = false;
  bool CaseInsensitive = false;
  bool IsNullValue = false;
  // A record image with the search value in the field's place (RecordSize bytes).
  std::vector<uint8_t> Value;
  // The pattern of like / not like, as given.
  std::string Pattern;
  // -1 / 1: the search value lies below / above every value of the field's type; Value then
  // holds the nearest value the field can take, and records equal to it count as above / below.
  int32_t OutOfRange = 0;
};

// The header of a one-field ascending key with the given letter-case rule.
TIndexHeader OneFieldHeader(int32_t field, bool case_insensitive);

// What an index is chosen for.
enum class TIndexChoice { Search, IndexFieldNames };

// Fills the condition's value from text by the field's type; empty text with = or <> (and
// is null / is not null, turned into them) makes the value NULL.
void PrepareValueBuffer(TEasyDataManager& table, TSearchOperation& operation,
                        const std::string& text);

// A condition for field `name` (case-insensitive; unknown names raise) with its value.
TSearchOperation MakeSearchOperation(TEasyDataManager& table, const std::string& name, int32_t op,
                                     const std::string& text, bool case_insensitive, bool partial);

// Tests records against one condition (every operator but like / not like) without making
// its key again per record.
class TConditionMatcher {
 public:
  TConditionMatcher(TEasyDataManager& table, const TSearchOperation& operation);
  ~TConditionMatcher();
  TConditionMatcher(TConditionMatcher&&) noexcept;
  bool Matches(const uint8_t* image);

 private:
  class Key;
  std::unique_ptr<Key> key_;
  int32_t operator_;
};

// Whether one record image matches (every operator but like / not like).
bool IsRecordMatches(TEasyDataManager& table, const TSearchOperation& operation,
                     const uint8_t* image);

// Physical numbers of the records that match, in index order when an index answers the
// condition, else in physical order. `count_only` with no index stops at the first match.
// `index_used` and `first_at`, when given, get the index that answered (-1: none) and the
// position in its array of the first record of an equality's run.
std::vector<int32_t> GetMatchedRecordsArray(TEasyDataManager& table,
                                            const TSearchOperation& operation, bool count_only,
                                            int32_t* index_used = nullptr,
                                            int32_t* first_at = nullptr);

// The first index whose key fields begin with `fields` and fits the search; -1 for none.
int32_t FindIndexForFields(TEasyDataManager& table, const std::vector<int32_t>& fields,
                           bool case_insensitive, TIndexChoice choice);

}  // namespace hintarium::edb
