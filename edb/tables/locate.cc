/*
 * Turns a condition's text into a value packed in a record image, then finds the records that
 * match it. PrepareValueBuffer and MakeSearchOperation build a TSearchOperation, and
 * TConditionMatcher tests one record image against it. GetMatchedRecordsArray either scans every
 * record with a matcher, asks the table's TLocateIndexes, or binary-searches an index chosen by
 * FindIndexForFields. TEasyDataset::LocateRecord runs these for each key field under the table
 * lock, keeps the most selective condition, checks the others record by record and maps the
 * survivors to positions in the dataset's list. Locate moves to the found record, and LookupValues
 * reads fields from it and then moves back.
 */
#include "edb/tables/locate.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/exception.h"
#include "data/field_names.h"
#include "data/value.h"
#include "edb/container/easy_session.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_key.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locate_index.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_fields.h"

namespace hintarium::edb {
namespace {

bool IsStringType(uint8_t type) { return type == eftString || type == eftWideString; }

// The value of an integer field's search text held within the type's range: a value outside
// it is replaced by the nearest bound and `out_of_range` tells on which side it lay.
Value IntegerSearchValue(uint8_t type, const std::string& text, int32_t& out_of_range) {
  // eftInteger keeps the 32-bit signed range; smallint and word narrow it below.
  int64_t low = std::numeric_limits<int32_t>::min();
  int64_t high = std::numeric_limits<int32_t>::max();
  if (type == eftSmallint) {
    low = std::numeric_limits<int16_t>::min();
    high = std::numeric_limits<int16_t>::max();
  } else if (type == eftWord) {
    low = 0;
    high = std::numeric_limits<uint16_t>::max();
  }
  // Example: a word field searched with "-5" gives v = -5, below low = 0, so out_of_range is -1
  // and the value becomes 0; "70000" gives 1 and 65535.
  const int64_t v = Value::Text(text).AsInteger();
  out_of_range = v < low ? -1 : (v > high ? 1 : 0);
  return Value::Integer(std::clamp(v, low, high));
}

// The value of `text` for a field of `type`, as the search conversions read it.
Value SearchValue(uint8_t type, const std::string& text, int32_t& out_of_range) {
  // Only the integer cases below change out_of_range, so every other type leaves it 0.
  out_of_range = 0;
  switch (type) {
    case eftString:
    case eftWideString:
      return Value::Text(text);
    case eftSmallint:
    case eftInteger:
    case eftWord:
      return IntegerSearchValue(type, text, out_of_range);
    case eftLargeint:
      // Largeint is not clamped and never sets out_of_range.
      return Value::Integer(Value::Text(text).AsInteger());
    case eftBoolean: {
      // Only "true" in any letter case gives true; any other text, empty included, gives false.
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return Value::Boolean(lower == "true");
    }
    case eftFloat:
    case eftCurrency:
      return Value::Float(Value::Text(text).AsFloat());
    case eftDate:
    case eftTime:
    case eftDateTime:
      return Value::DateTime(Value::Text(text).AsDateTime());
    default:
      throw Exception("Error in TEasyDataSet.PrepareValueBuffer - unsupported field type!");
  }
}

// A one-field ascending key with the condition's case rule, and the condition's packed value.
class ConditionKey {
 public:
  ConditionKey(const ConditionKey&) = delete;
  ConditionKey& operator=(const ConditionKey&) = delete;
  // The initializers run in declaration order and depend on it: key_ is built from header_, then
  // search_ and record_ from key_. search_ packs the condition's value once, so each record costs
  // only its own extraction.
  ConditionKey(TEasyDataManager& table, const TSearchOperation& op)
      : header_(OneFieldHeader(op.FieldNo, op.CaseInsensitive)),
        key_(header_, table.Fields(), table.Layout()),
        search_(key_.Extract(op.Value.data())),
        record_(key_.PackedSize()),
        partial_(op.Partial),
        out_of_range_(op.OutOfRange) {}

  // Negative, 0 or positive: the record's value against the search value.
  int CompareRecord(const uint8_t* image) {
    // record_ is a scratch buffer sized once and overwritten on every call, which is why this
    // method is not const.
    key_.Extract(image, record_.data());
    const int c = key_.Compare(record_.data(), search_.data(), -1, partial_);
    // On a tie, the side of an out-of-range value decides. A smallint search of "40000" is held to
    // 32767 with out_of_range_ 1, so a record of 32767 returns -1: it matches < and <= but not =.
    return c == 0 ? -out_of_range_ : c;
  }

 private:
  TIndexHeader header_;
  TIndexKey key_;
  std::vector<uint8_t> search_;
  std::vector<uint8_t> record_;
  bool partial_;
  int32_t out_of_range_;
};

// Maps a comparison result to the operator's truth. Any code outside soEqual..soGreater raises,
// and the matcher's constructor and GetMatchedRecordsArray rely on that to reject other operators.
bool Satisfies(int32_t op, int c) {
  switch (op) {
    case soEqual:
      return c == 0;
    case soNotEqual:
      return c != 0;
    case soLessEqual:
      return c <= 0;
    case soGreaterEqual:
      return c >= 0;
    case soLess:
      return c < 0;
    case soGreater:
      return c > 0;
    default:
      throw Exception(
          "TEasyDataSet.IsRecordMatches - Unsupported search operation in "
          "TEasyDataSet.IsRecordMatches");
  }
}

// First position from `from` on in `array` whose record compares at least (upper: above) the
// search; `compare` gives the record's key against it. The upper bound is looked for near
// `from` (the lower one) first: an equality's run is short.
template <typename Compare>
int32_t Bound(TIndexList& list, int32_t index, const std::vector<int32_t>& array, Compare compare,
              bool upper, int32_t from, const TDataManagerLock& held) {
  // array holds record numbers in the index's key order. below(at) must be true for a leading run
  // of positions and false after it.
  const int32_t n = static_cast<int32_t>(array.size());
  auto below = [&](int32_t at) {
    const int c = compare(list.KeyAt(index, at, held));
    return upper ? c <= 0 : c < 0;
  };
  int32_t lo = from, hi = n;
  if (upper) {
    // Gallops from lo with doubling steps until a probe is not below, then binary-searches
    // between. Example: equal keys at 10..12 with n = 100: 10 and 11 are below, so lo = 12; 12 is
    // below and 14 is not, so the search runs over [13, 14) and returns 13.
    for (int32_t step = 1;; step *= 2) {
      if (lo >= n || !below(lo)) return lo;
      // Computed in 64 bits so that lo + step cannot overflow after many doublings.
      const int64_t probe = int64_t{lo} + step;
      if (probe >= n || !below(static_cast<int32_t>(probe))) {
        hi = static_cast<int32_t>(std::min<int64_t>(probe, n));
        // lo was just seen below, so the answer lies after it and no later than probe.
        ++lo;
        break;
      }
      lo = static_cast<int32_t>(probe) + 1;
    }
  }
  // The probes two steps ahead lie in the middle of the four quarters: fetching them while
  // this step compares hides most of a key's trip from memory.
  auto prefetch_middles = [&](int32_t from, int32_t to) {
    if (from >= to) return;
    const int32_t middle = from + (to - from) / 2;
    if (from < middle) list.PrefetchAt(index, from + (middle - from) / 2);
    if (middle + 1 < to) list.PrefetchAt(index, middle + 1 + (to - middle - 1) / 2);
  };
  // Every position before lo is below and none from hi on, so lo ends at the first position that
  // is not below.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    prefetch_middles(lo, mid);
    prefetch_middles(mid + 1, hi);
    if (below(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The text a locate value is searched with; false for Null.
bool LocateText(const Value& value, std::string& text) {
  // A boolean becomes "true" or "false", the spellings SearchValue reads back for a boolean field.
  // Other kinds use the value's own text form.
  switch (value.kind()) {
    case Value::Kind::Null:
      return false;
    case Value::Kind::Boolean:
      text = value.AsBoolean() ? "true" : "false";
      return true;
    case Value::Kind::Integer:
    case Value::Kind::Float:
    case Value::Kind::DateTime:
    case Value::Kind::Text:
      text = value.AsText();
      return true;
    case Value::Kind::Bytes:
      break;
  }
  // Bytes, and any kind the switch does not return for, end here and raise.
  throw EEasyDatasetError("TEasyDataset.PrepareAndLocate - Unsupported variant type 8209");
}

}  // namespace

TIndexHeader OneFieldHeader(int32_t field, bool case_insensitive) {
  TIndexHeader header;
  header.Resize(1);
  header.FieldNumbers[0] = field;
  TIndexHeader::SetBit(header.AscendingBits, 0, true);
  TIndexHeader::SetBit(header.CaseInsBits, 0, case_insensitive);
  return header;
}

// Completes the type the header only declares; inheriting the constructors keeps it identical to
// ConditionKey.
class TConditionMatcher::Key : public ConditionKey {
 public:
  using ConditionKey::ConditionKey;
};

TConditionMatcher::TConditionMatcher(TEasyDataManager& table, const TSearchOperation& operation)
    : key_(std::make_unique<Key>(table, operation)), operator_(operation.Operator) {
  // Satisfies(-1, 0) raises its unsupported-operation error, so construction fails for like, not
  // like, is null and is not null.
  if (operator_ < soEqual || operator_ > soGreater) Satisfies(-1, 0);
}

// Defaulted here, where Key is complete, because unique_ptr needs the full type to destroy it. The
// move constructor lets LocateRecord keep matchers in a std::vector.
TConditionMatcher::~TConditionMatcher() = default;
TConditionMatcher::TConditionMatcher(TConditionMatcher&&) noexcept = default;

bool TConditionMatcher::Matches(const uint8_t* image) {
  return Satisfies(operator_, key_->CompareRecord(image));
}

void PrepareValueBuffer(TEasyDataManager& table, TSearchOperation& op, const std::string& text) {
  // Is null and is not null become = and <>; with empty text they then mark the value NULL below.
  if (op.Operator == soIsNull) op.Operator = soEqual;
  if (op.Operator == soIsNotNull) op.Operator = soNotEqual;
  const TRecordLayout& layout = table.Layout();
  // Value becomes a zeroed image of a whole record, so key extraction finds the field where a real
  // record holds it.
  op.Value.assign(static_cast<size_t>(layout.RecordSize()), 0);
  TRecordImage image(layout, op.Value.data());
  const uint8_t type = table.FieldType(op.FieldNo);
  const bool like = op.Operator == soLike || op.Operator == soNotLike;
  if (like && !IsStringType(type)) {
    throw Exception(
        "Error in TEasyDataSet.PrepareValueBuffer - 'like / not like' operation call with not "
        "string field!");
  }
  op.Pattern = text;
  op.OutOfRange = 0;
  // Example: = with "" is a NULL search. < with "" is not, and goes on to convert the empty text.
  op.IsNullValue = text.empty() && (op.Operator == soEqual || op.Operator == soNotEqual);
  const size_t null_size = static_cast<size_t>(layout.NullBitmapSize());
  // Every byte of the image's null bitmap is set for a NULL search and cleared otherwise; the
  // field bytes stay zero.
  std::memset(op.Value.data() + layout.NullBitmapOffset(), op.IsNullValue ? 0xFF : 0, null_size);
  if (op.IsNullValue) return;
  // A negative field number searches the record ID: the text is read as an integer and stored as
  // the image's ID.
  if (op.FieldNo < 0) {
    image.SetRecordID(static_cast<int32_t>(Value::Text(text).AsInteger()));
    return;
  }
  // OutOfRange is written only here, so the NULL and record-ID paths above keep it at 0.
  Value value = SearchValue(type, text, op.OutOfRange);
  const TFieldHeader& header = table.Fields()[static_cast<size_t>(op.FieldNo)];
  SetFieldValue(layout, header, op.FieldNo, op.Value.data(), value);
}

TSearchOperation MakeSearchOperation(TEasyDataManager& table, const std::string& name, int32_t op,
                                     const std::string& text, bool case_insensitive, bool partial) {
  TSearchOperation operation;
  // All fields are set before PrepareValueBuffer, which reads FieldNo and Operator and may rewrite
  // Operator.
  operation.FieldNo = table.InternalGetFieldNo(name, true);
  operation.FieldName = name;
  operation.Operator = op;
  operation.CaseInsensitive = case_insensitive;
  operation.Partial = partial;
  PrepareValueBuffer(table, operation, text);
  return operation;
}

bool IsRecordMatches(TEasyDataManager& table, const TSearchOperation& operation,
                     const uint8_t* image) {
  // Builds a fresh key for this single test; loops over many records keep one TConditionMatcher
  // instead.
  return TConditionMatcher(table, operation).Matches(image);
}

std::vector<int32_t> GetMatchedRecordsArray(TEasyDataManager& table,
                                            const TSearchOperation& operation, bool count_only,
                                            int32_t* index_used, int32_t* first_at) {
  // Like and not like raise with their own message. The next test rejects every other code outside
  // = .. > through Satisfies.
  if (operation.Operator == soLike || operation.Operator == soNotLike) {
    throw Exception(
        "TEasyDataSet.GetMatchedRecordsArray - Like operator is not supported in "
        "GetMatchedRecordsArray procedure.");
  }
  if (operation.Operator < soEqual || operation.Operator > soGreater)
    Satisfies(operation.Operator, 0);  // raises
  // The lock lives until return, and Bound reads index keys under it.
  TDataManagerLock lock(table);
  std::vector<int32_t> matched;
  int32_t index = FindIndexForFields(table, {operation.FieldNo}, operation.CaseInsensitive,
                                     TIndexChoice::Search);
  const TMatchesLie lie = HowMatchesLie(table, operation);
  // Partial matches that can lie anywhere in key order cannot be bounded in an index, so they fall
  // to the paths without one.
  if (lie == TMatchesLie::Anywhere) index = -1;
  if (index_used != nullptr) *index_used = index;
  // With no index, an equality the locate indexes answer is taken from them, in physical order.
  // count_only skips this and scans, stopping at the first match.
  if (index < 0 && !count_only && TLocateIndexes::Answers(table, operation)) {
    return table.LocateIndexes().Matching(table, operation);
  }
  if (index < 0) {
    TConditionMatcher matcher(table, operation);
    for (int32_t record = 0; record < table.RecordCount(); ++record) {
      LockedRecord locked(table, record);
      if (!matcher.Matches(locked.image())) continue;
      matched.push_back(record);
      if (count_only) break;
    }
    return matched;
  }
  TIndexList& list = IndexListOf(table);
  const std::vector<int32_t>& array = list.Array(index);
  const TIndexKey& key = list.Key(index);
  // The value is packed with the chosen index's own key so that it compares against the index's
  // stored keys.
  std::vector<uint8_t> search = key.Extract(operation.Value.data());
  const int32_t n = static_cast<int32_t>(array.size());
  auto compare = [&](const uint8_t* record) {
    return key.Compare(record, search.data(), 1, operation.Partial);
  };
  if (lie == TMatchesLie::WithinStretch) {  // an equality: the matches among the stretch
    auto stretch = [&](const uint8_t* record) {
      return key.CompareToPrefixStretch(record, search.data());
    };
    // Prefix-stretch comparisons bound the stretch, then each key inside it is checked for a real
    // match. first_at is never set on this path.
    const int32_t lo = Bound(list, index, array, stretch, false, 0, lock);
    const int32_t hi = Bound(list, index, array, stretch, true, lo, lock);
    for (int32_t i = lo; i < hi; ++i) {
      const int32_t record = array[static_cast<size_t>(i)];
      if (compare(list.KeyAt(index, i, lock)) == 0) matched.push_back(record);
    }
    return matched;
  }
  // [lo, hi) is the run of keys equal to the search: keys below lo compare less, keys from hi on
  // compare greater.
  int32_t lo = Bound(list, index, array, compare, false, 0, lock);
  int32_t hi = Bound(list, index, array, compare, true, lo, lock);
  // Records equal to the bound an out-of-range value was held to lie on the bound's side.
  if (operation.OutOfRange > 0) lo = hi;
  // Example: a word field searched with "-5" is held to 0 with OutOfRange -1. Then hi = lo, so
  // records of 0 go to >= and > and none to =.
  if (operation.OutOfRange < 0) hi = lo;
  auto take = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) matched.push_back(array[static_cast<size_t>(i)]);
  };
  // Each operator takes the slices of the index array its comparison allows, so results keep index
  // order.
  switch (operation.Operator) {
    case soEqual:
      take(lo, hi);
      // first_at is reported only for an equality answered by ordinary bounds.
      if (first_at != nullptr) *first_at = lo;
      break;
    case soNotEqual:
      take(0, lo);
      take(hi, n);
      break;
    case soLess:
      take(0, lo);
      break;
    case soLessEqual:
      take(0, hi);
      break;
    case soGreater:
      take(hi, n);
      break;
    case soGreaterEqual:
      take(lo, n);
      break;
  }
  return matched;
}

int32_t FindIndexForFields(TEasyDataManager& table, const std::vector<int32_t>& fields,
                           bool case_insensitive, TIndexChoice choice) {
  if (fields.empty()) return -1;
  TIndexList& list = IndexListOf(table);
  bool all_strings = true;
  // Letter case only counts when every requested field is a string.
  for (int32_t field : fields) all_strings = all_strings && IsStringType(table.FieldType(field));
  const int32_t n = static_cast<int32_t>(fields.size());
  for (int32_t i = 0; i < list.IndexCount(); ++i) {
    const TIndexHeader& header = list.Header(i);
    // The index's leading fields must equal `fields` in order; more may follow. Example: fields
    // {3} fits an index on (3, 5) but not one on (2, 3).
    if (header.FieldCount() < n) continue;
    bool fits = true;
    for (int32_t k = 0; k < n && fits; ++k) {
      fits = header.FieldNumbers[static_cast<size_t>(k)] == fields[static_cast<size_t>(k)];
      if (fits && all_strings) fits = header.CaseInsensitive(k) == case_insensitive;
    }
    if (fits && choice == TIndexChoice::Search) {
      // For a search, every key field of the index must be ascending, trailing ones included;
      // IndexFieldNames accepts descending ones.
      for (int32_t k = 0; k < header.FieldCount() && fits; ++k) fits = !header.Descending(k);
    }
    // The first fitting index in list order wins.
    if (fits) return i;
  }
  return -1;
}

// ---- TEasyDataset: Locate and Lookup over the conditions above ---------------------------

std::vector<int32_t> TEasyDataset::KeyFieldNumbers(const std::vector<std::string>& names) const {
  std::vector<int32_t> numbers;
  for (const std::string& name : names) {
    numbers.push_back(manager_->InternalGetFieldNo(name, true));
  }
  return numbers;
}

int32_t TEasyDataset::LocateRecord(const std::string& key_fields, const std::vector<Value>& values,
                                   bool case_insensitive, bool partial, int32_t& position) {
  // Every -1 return leaves position at -1; it is set only together with a found record.
  position = -1;
  const std::vector<std::string> names = SplitFieldNames(key_fields);
  std::vector<int32_t> numbers = KeyFieldNumbers(names);
  std::vector<std::string> texts(names.size());
  bool has_null = false;
  for (size_t i = 0; i < names.size(); ++i) {
    const Value none;
    // Field i takes value i. If there are fewer values and exactly one, it serves every field.
    // Example: two key fields with {5} both search 5; with {}, both get a default-constructed
    // Value.
    const Value& value = i < values.size() ? values[i] : (values.size() == 1 ? values[0] : none);
    if (!LocateText(value, texts[i])) has_null = true;
  }
  // Any Null value means no record is found, decided before the table is locked.
  if (has_null) return -1;
  TDataManagerLock lock(*manager_);
  std::vector<TSearchOperation> conditions;
  for (size_t i = 0; i < names.size(); ++i) {
    conditions.push_back(
        MakeSearchOperation(*manager_, names[i], soEqual, texts[i], case_insensitive, partial));
  }
  // The list is synced after the conditions are built and before any position is looked up; an
  // empty list finds nothing.
  SyncList();
  if (list_.empty()) return -1;
  // Only a single key field with no ascending search index takes the two unindexed paths below.
  const bool unindexed =
      conditions.size() == 1 &&
      FindIndexForFields(*manager_, numbers, case_insensitive, TIndexChoice::Search) < 0;
  if (unindexed && TLocateIndexes::Answers(*manager_, conditions[0])) {
    // The first match in list order that the filter admits.
    std::vector<int32_t> positions;
    // Matches arrive in physical order; records outside the list get no position and are dropped.
    for (int32_t phys : manager_->LocateIndexes().Matching(*manager_, conditions[0])) {
      const int32_t pos = ListPosition(phys);
      if (pos >= 0) positions.push_back(pos);
    }
    // Sorted positions give list order, so the first one the filter accepts is the first match in
    // the list.
    std::sort(positions.begin(), positions.end());
    for (int32_t pos : positions) {
      if (Accepted(pos)) {
        position = pos;
        return list_[static_cast<size_t>(pos)];
      }
    }
    return -1;
  }
  if (unindexed) {
    TConditionMatcher matcher(*manager_, conditions[0]);
    // Walks the list in order, so the first accepted match is the answer. The record lock ends
    // before Accepted is called.
    for (size_t pos = 0; pos < list_.size(); ++pos) {
      const int32_t phys = list_[pos];
      bool match;
      {
        LockedRecord locked(*manager_, phys);
        match = matcher.Matches(locked.image());
      }
      if (match && Accepted(static_cast<int32_t>(pos))) {
        position = static_cast<int32_t>(pos);
        return phys;
      }
    }
    return -1;
  }
  // The most selective condition; stop at the first that selects 5 % or less.
  size_t chosen = 0;
  std::vector<int32_t> records;
  int32_t first_at = -1;  // where the records lie in the list when it is the index's array
  for (size_t i = 0; i < conditions.size(); ++i) {
    int32_t index = -1, at = -1;
    std::vector<int32_t> matched =
        GetMatchedRecordsArray(*manager_, conditions[i], false, &index, &at);
    if (i == 0 || matched.size() < records.size()) {
      chosen = i;
      records = std::move(matched);
      // first_at is kept only when the answering index is current_index_; otherwise -1 drops the
      // position hint.
      first_at = index == current_index_ ? at : -1;
    }
    // Example: with 1000 records the limit is 50, so a first condition with 40 matches ends the
    // loop. The first condition is always taken; later ones replace it only when strictly smaller.
    if (records.size() <= static_cast<size_t>(manager_->RecordCount() / 20)) break;
  }
  std::vector<TConditionMatcher> others;
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i != chosen) others.emplace_back(*manager_, conditions[i]);
  }
  std::vector<std::pair<int32_t, int32_t>> candidates;  // physical number, list position
  for (size_t k = 0; k < records.size(); ++k) {
    const int32_t phys = records[k];
    bool match = true;
    {
      LockedRecord locked(*manager_, phys);
      for (TConditionMatcher& other : others) match = match && other.Matches(locked.image());
    }
    if (!match) continue;
    // first_at + k is the list position the k-th record would have, or -1 when unknown. A negative
    // result means the record is not visible.
    const int32_t pos =
        VisiblePosition(phys, first_at < 0 ? -1 : first_at + static_cast<int32_t>(k));
    if (pos >= 0) candidates.emplace_back(phys, pos);
  }
  if (candidates.empty()) return -1;
  // One candidate, or more than nine, goes by lowest list position; two to nine are ordered by
  // their keys in the current index.
  if (candidates.size() == 1 || candidates.size() > 9) {
    auto first = std::min_element(candidates.begin(), candidates.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
    position = first->second;
    return first->first;
  }
  TIndexList& list = IndexListOf(*manager_);
  const TIndexKey& key = list.Key(current_index_);
  size_t best = 0;
  std::vector<uint8_t> best_key = list.RecordKey(current_index_, candidates[0].first);
  for (size_t i = 1; i < candidates.size(); ++i) {
    std::vector<uint8_t> k = list.RecordKey(current_index_, candidates[i].first);
    // Strictly smaller only, so among equal keys the earlier candidate stays.
    if (key.Compare(k.data(), best_key.data()) < 0) {
      best = i;
      best_key = std::move(k);
    }
  }
  position = candidates[best].second;
  return candidates[best].first;
}

bool TEasyDataset::Locate(const std::string& key_fields, const std::vector<Value>& values,
                          unsigned options) {
  // Options map to the case and partial flags. On failure nothing moves.
  SessionLock session;
  CheckBrowseMode();
  int32_t position;
  const int32_t phys = LocateRecord(key_fields, values, (options & kLocateCaseInsensitive) != 0,
                                    (options & kLocatePartialKey) != 0, position);
  if (phys < 0) return false;
  ScrollToPosition(phys, position);
  return true;
}

std::vector<Value> TEasyDataset::LookupValues(const std::string& key_fields,
                                              const std::vector<Value>& values,
                                              const std::string& result_fields) {
  SessionLock session;
  CheckBrowseMode();
  int32_t position;
  // Lookup always matches exactly and case-sensitively.
  const int32_t phys = LocateRecord(key_fields, values, false, false, position);
  if (phys < 0) return {};
  // Result fields are resolved before the position is touched, so a failure here leaves the
  // dataset where it was.
  std::vector<Field*> results;
  for (const std::string& name : SplitFieldNames(result_fields))
    results.push_back(&FieldByName(name));
  // The found record is current only while its fields are read; position_ and the current record
  // are restored on both the normal and the exception path.
  const int32_t old = position_;
  position_ = position;
  ReadCurrent();
  std::vector<Value> found;
  try {
    for (Field* field : results) found.push_back(field->GetValue());
  } catch (...) {
    position_ = old;
    ReadCurrent();
    throw;
  }
  position_ = old;
  ReadCurrent();
  return found;
}

Value TEasyDataset::Lookup(const std::string& key_fields, const std::vector<Value>& values,
                           const std::string& result_field) {
  std::vector<Value> found = LookupValues(key_fields, values, result_field);
  // No match gives a default-constructed Value; otherwise the first result field's value.
  return found.empty() ? Value() : found[0];
}

}  // namespace hintarium::edb
