#include "edb/tables/locate.h"

#include <algorithm>
#include <cstring>

#include "data/exception.h"
#include "data/value.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_key.h"
#include "edb/tables/index_list.h"
#include "edb/tables/record_fields.h"

namespace hintarium {
namespace {

bool IsStringType(uint8_t type) { return type == eftString || type == eftWideString; }

// The value of `text` for a field of `type`, as the search conversions read it.
Value SearchValue(uint8_t type, const std::string& text) {
  switch (type) {
    case eftString:
    case eftWideString:
      return Value::Text(text);
    case eftSmallint:
    case eftInteger:
    case eftWord:
      return Value::Integer(static_cast<int32_t>(Value::Text(text).AsInteger()));
    case eftLargeint:
      return Value::Integer(Value::Text(text).AsInteger());
    case eftBoolean: {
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
  ConditionKey(TEasyDataManager& table, const TSearchOperation& op)
      : header_(MakeHeader(op)),
        key_(header_, table.Fields(), table.Layout()),
        search_(key_.Extract(op.Value.data())),
        record_(key_.PackedSize()),
        partial_(op.Partial) {}

  // Negative, 0 or positive: the record's value against the search value.
  int CompareRecord(const uint8_t* image) {
    key_.Extract(image, record_.data());
    return key_.Compare(record_.data(), search_.data(), -1, partial_);
  }

 private:
  static TIndexHeader MakeHeader(const TSearchOperation& op) {
    TIndexHeader header;
    header.Resize(1);
    header.FieldNumbers[0] = op.FieldNo;
    TIndexHeader::SetBit(header.AscendingBits, 0, true);
    TIndexHeader::SetBit(header.CaseInsBits, 0, op.CaseInsensitive);
    return header;
  }

  TIndexHeader header_;
  TIndexKey key_;
  std::vector<uint8_t> search_;
  std::vector<uint8_t> record_;
  bool partial_;
};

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

// Holds a record's cached image for the scope.
class LockedRecord {
 public:
  LockedRecord(TEasyDataManager& table, int32_t record)
      : table_(table), record_(record), image_(table.LockRecord(record)) {}
  ~LockedRecord() { table_.UnlockRecord(record_); }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  const uint8_t* image() const { return image_; }

 private:
  TEasyDataManager& table_;
  int32_t record_;
  const uint8_t* image_;
};

// First position in `array` whose record compares at least (upper: above) the search key.
int32_t Bound(TIndexList& list, int32_t index, const std::vector<int32_t>& array,
              const std::vector<uint8_t>& search, bool partial, bool upper) {
  const TIndexKey& key = list.Key(index);
  int32_t lo = 0, hi = static_cast<int32_t>(array.size());
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    std::vector<uint8_t> record_key = list.RecordKey(index, array[static_cast<size_t>(mid)]);
    int c = key.Compare(record_key.data(), search.data(), 1, partial);
    if (upper ? c <= 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

class TConditionMatcher::Key : public ConditionKey {
 public:
  using ConditionKey::ConditionKey;
};

TConditionMatcher::TConditionMatcher(TEasyDataManager& table, const TSearchOperation& operation)
    : key_(std::make_unique<Key>(table, operation)), operator_(operation.Operator) {
  if (operator_ < soEqual || operator_ > soGreater) Satisfies(-1, 0);
}

TConditionMatcher::~TConditionMatcher() = default;
TConditionMatcher::TConditionMatcher(TConditionMatcher&&) noexcept = default;

bool TConditionMatcher::Matches(const uint8_t* image) {
  return Satisfies(operator_, key_->CompareRecord(image));
}

void PrepareValueBuffer(TEasyDataManager& table, TSearchOperation& op, const std::string& text) {
  if (op.Operator == soIsNull) op.Operator = soEqual;
  if (op.Operator == soIsNotNull) op.Operator = soNotEqual;
  const TRecordLayout& layout = table.Layout();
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
  op.IsNullValue = text.empty() && (op.Operator == soEqual || op.Operator == soNotEqual);
  const size_t null_size = static_cast<size_t>(layout.NullBitmapSize());
  std::memset(op.Value.data() + layout.NullBitmapOffset(), op.IsNullValue ? 0xFF : 0, null_size);
  if (op.IsNullValue) return;
  if (op.FieldNo < 0) {
    image.SetRecordID(static_cast<int32_t>(Value::Text(text).AsInteger()));
    return;
  }
  Value value = SearchValue(type, text);
  const TFieldHeader& header = table.Fields()[static_cast<size_t>(op.FieldNo)];
  SetFieldValue(layout, header, op.FieldNo, op.Value.data(), value);
}

TSearchOperation MakeSearchOperation(TEasyDataManager& table, const std::string& name, int32_t op,
                                     const std::string& text, bool case_insensitive,
                                     bool partial) {
  TSearchOperation operation;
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
  return TConditionMatcher(table, operation).Matches(image);
}

std::vector<int32_t> GetMatchedRecordsArray(TEasyDataManager& table,
                                            const TSearchOperation& operation, bool count_only) {
  if (operation.Operator == soLike || operation.Operator == soNotLike) {
    throw Exception(
        "TEasyDataSet.GetMatchedRecordsArray - Like operator is not supported in "
        "GetMatchedRecordsArray procedure.");
  }
  TConditionMatcher matcher(table, operation);
  TDataManagerLock lock(table);
  std::vector<int32_t> matched;
  int32_t index = FindIndexForFields(table, {operation.FieldNo}, operation.CaseInsensitive,
                                     TIndexChoice::Search);
  if (index < 0) {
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
  std::vector<uint8_t> search = list.Key(index).Extract(operation.Value.data());
  const int32_t n = static_cast<int32_t>(array.size());
  const int32_t lo = Bound(list, index, array, search, operation.Partial, false);
  const int32_t hi = Bound(list, index, array, search, operation.Partial, true);
  auto take = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) matched.push_back(array[static_cast<size_t>(i)]);
  };
  switch (operation.Operator) {
    case soEqual: take(lo, hi); break;
    case soNotEqual: take(0, lo); take(hi, n); break;
    case soLess: take(0, lo); break;
    case soLessEqual: take(0, hi); break;
    case soGreater: take(hi, n); break;
    case soGreaterEqual: take(lo, n); break;
  }
  return matched;
}

int32_t FindIndexForFields(TEasyDataManager& table, const std::vector<int32_t>& fields,
                           bool case_insensitive, TIndexChoice choice) {
  if (fields.empty()) return -1;
  TIndexList& list = IndexListOf(table);
  bool all_strings = true;
  for (int32_t field : fields) all_strings = all_strings && IsStringType(table.FieldType(field));
  const int32_t n = static_cast<int32_t>(fields.size());
  for (int32_t i = 0; i < list.IndexCount(); ++i) {
    const TIndexHeader& header = list.Header(i);
    if (header.FieldCount() < n) continue;
    bool fits = true;
    for (int32_t k = 0; k < n && fits; ++k) {
      fits = header.FieldNumbers[static_cast<size_t>(k)] == fields[static_cast<size_t>(k)];
      if (fits && all_strings) fits = header.CaseInsensitive(k) == case_insensitive;
    }
    if (fits && choice == TIndexChoice::Search) {
      for (int32_t k = 0; k < header.FieldCount() && fits; ++k) fits = !header.Descending(k);
    }
    if (fits) return i;
  }
  return -1;
}

}  // namespace hintarium
