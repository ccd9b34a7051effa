/*
 * Keeps per-field, in-memory sort orders of every record so that an equality on a field without a
 * usable table index can be answered by binary search. Each TLocateIndex holds the packed key of
 * every physical record in keys_, one size_-byte slot per record number, and order_, the record
 * numbers sorted by key and then by number. TLocateIndexes builds one lazily for each field and
 * case rule and drops them all when the table's ChangeCounter no longer matches counter_.
 * Appended, Updated and Deleted keep them current and must run before the table advances that
 * counter.
 */
#include "edb/tables/locate_index.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "edb/container/collation.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/locate.h"
#include "edb/tables/locked_record.h"

namespace hintarium::edb {

TLocateIndex::TLocateIndex(TEasyDataManager& table, int32_t field, bool case_insensitive)
    : field_(field),
      case_insensitive_(case_insensitive),
      header_(OneFieldHeader(field, case_insensitive)),
      key_(header_, table.Fields(), table.Layout()),
      size_(key_.PackedSize()) {
  // Keys are extracted once here, under each record's lock; matching later reads only keys_.
  const int32_t count = table.RecordCount();
  keys_.resize(static_cast<size_t>(count) * size_);
  for (int32_t record = 0; record < count; ++record) {
    LockedRecord locked(table, record);
    key_.Extract(locked.image(), keys_.data() + static_cast<size_t>(record) * size_);
  }
  order_.resize(static_cast<size_t>(count));
  for (int32_t record = 0; record < count; ++record) order_[static_cast<size_t>(record)] = record;
  // Sorting runs after every key is written, because Before reads keys_.
  std::sort(order_.begin(), order_.end(), [this](int32_t a, int32_t b) { return Before(a, b); });
}

bool TLocateIndex::Before(int32_t a, int32_t b) const {
  const int c = key_.Compare(KeyOf(a), KeyOf(b));
  // Ties fall back to record number, giving a strict total order, so lower_bound in Insert and
  // Remove lands on the exact record.
  return c != 0 ? c < 0 : a < b;
}

std::vector<int32_t> TLocateIndex::Matching(TEasyDataManager& table,
                                            const TSearchOperation& operation) const {
  std::vector<int32_t> matched;
  // A value held to the bound of its type equals no record.
  if (operation.OutOfRange != 0) return matched;
  // The search is packed with this index's key so it compares with keys_ directly.
  const std::vector<uint8_t> search = key_.Extract(operation.Value.data());
  auto equal = [&](int32_t record) {
    return key_.Compare(KeyOf(record), search.data(), -1, operation.Partial) == 0;
  };
  // Stretch case: matches lie inside a prefix stretch, but not every key in the stretch matches.
  if (HowMatchesLie(table, operation) == TMatchesLie::WithinStretch) {
    auto before = [&](int32_t record) {
      return key_.CompareToPrefixStretch(KeyOf(record), search.data()) < 0;
    };
    auto within = [&](int32_t record) {
      return key_.CompareToPrefixStretch(KeyOf(record), search.data()) <= 0;
    };
    // `to` ends the stretch and the inner partition_point begins it; copy_if then keeps only real
    // matches.
    auto to = std::partition_point(order_.begin(), order_.end(), within);
    std::copy_if(std::partition_point(order_.begin(), to, before), to, std::back_inserter(matched),
                 equal);
  } else {
    auto below = [&](int32_t record) {
      return key_.Compare(KeyOf(record), search.data(), -1, operation.Partial) < 0;
    };
    // Otherwise matches form one contiguous run: the walk starts at the first key not below and
    // stops at the first key that is not equal.
    for (auto it = std::partition_point(order_.begin(), order_.end(), below);
         it != order_.end() && equal(*it); ++it) {
      matched.push_back(*it);
    }
  }
  // Results are returned in physical record order on both paths.
  std::sort(matched.begin(), matched.end());
  return matched;
}

void TLocateIndex::Insert(int32_t record) {
  // The record's key must already be in keys_, because the comparator reads it.
  auto at = std::lower_bound(order_.begin(), order_.end(), record,
                             [this](int32_t a, int32_t b) { return Before(a, b); });
  order_.insert(at, record);
}

void TLocateIndex::Remove(int32_t record) {
  // Finds the record by its current key, so it must run before that key is overwritten; a record
  // not in order_ is ignored.
  auto at = std::lower_bound(order_.begin(), order_.end(), record,
                             [this](int32_t a, int32_t b) { return Before(a, b); });
  if (at != order_.end() && *at == record) order_.erase(at);
}

void TLocateIndex::Appended(int32_t record, const uint8_t* image) {
  // keys_ grows to record + 1 slots, and the key is written before Insert reads it.
  keys_.resize(static_cast<size_t>(record + 1) * size_);
  key_.Extract(image, keys_.data() + static_cast<size_t>(record) * size_);
  Insert(record);
}

void TLocateIndex::Updated(int32_t record, const uint8_t* image) {
  // Remove with the old key, overwrite, then insert with the new key; the other order would search
  // order_ by the wrong key.
  Remove(record);
  key_.Extract(image, keys_.data() + static_cast<size_t>(record) * size_);
  Insert(record);
}

void TLocateIndex::Deleted(int32_t record, int32_t last) {
  // The last record takes the deleted number. Example: record 3 deleted with last 9: both leave
  // order_ while 9's key is still in place, 9's key is copied to slot 3, 3 is inserted again, and
  // keys_ shrinks to 9 slots.
  Remove(record);
  if (record != last) {
    Remove(last);
    std::memcpy(keys_.data() + static_cast<size_t>(record) * size_, KeyOf(last), size_);
    Insert(record);
  }
  keys_.resize(static_cast<size_t>(last) * size_);
}

TMatchesLie HowMatchesLie(TEasyDataManager& table, const TSearchOperation& operation) {
  // Together means matches form one run in key order: exact searches, NULLs, non-strings, or plain
  // strings under a fast collation. WithinStretch covers a partial plain-string equality under a
  // collation whose prefixes stretch; anything else is Anywhere.
  const uint8_t type = table.FieldType(operation.FieldNo);
  const Collation& collation = Collation::Default();
  if (!operation.Partial || operation.IsNullValue || (type != eftString && type != eftWideString) ||
      (type == eftString && collation.fast())) {
    return TMatchesLie::Together;
  }
  if (type == eftString && operation.Operator == soEqual && collation.prefix_stretches()) {
    return TMatchesLie::WithinStretch;
  }
  return TMatchesLie::Anywhere;
}

bool TLocateIndexes::Answers(TEasyDataManager& table, const TSearchOperation& operation) {
  // Only equalities whose matches can be bounded are answered.
  return operation.Operator == soEqual && HowMatchesLie(table, operation) != TMatchesLie::Anywhere;
}

bool TLocateIndexes::Current(TEasyDataManager& table) {
  // A counter mismatch means changes went by unseen, so every index is dropped and rebuilt on
  // demand.
  if (counter_ != table.Header().ChangeCounter) {
    indexes_.clear();
    counter_ = table.Header().ChangeCounter;
  }
  return !indexes_.empty();
}

std::vector<int32_t> TLocateIndexes::Matching(TEasyDataManager& table,
                                              const TSearchOperation& operation) {
  Current(table);
  for (const auto& index : indexes_) {
    if (index->Field() == operation.FieldNo &&
        index->CaseInsensitive() == operation.CaseInsensitive) {
      return index->Matching(table, operation);
    }
  }
  // The first request for this field and case rule scans every record to build its index.
  indexes_.push_back(
      std::make_unique<TLocateIndex>(table, operation.FieldNo, operation.CaseInsensitive));
  return indexes_.back()->Matching(table, operation);
}

// Each change moves ChangeCounter by one after the call; an index that was current before
// the change follows it and stays current.
void TLocateIndexes::Appended(TEasyDataManager& table, int32_t record, const uint8_t* image) {
  // With no current index there is nothing to keep in step. ++counter_ matches the table's
  // increment that follows the call.
  if (!Current(table)) return;
  for (const auto& index : indexes_) index->Appended(record, image);
  ++counter_;
}

void TLocateIndexes::Updated(TEasyDataManager& table, int32_t record, const uint8_t* image) {
  if (!Current(table)) return;
  for (const auto& index : indexes_) index->Updated(record, image);
  ++counter_;
}

void TLocateIndexes::Deleted(TEasyDataManager& table, int32_t record, int32_t last) {
  if (!Current(table)) return;
  for (const auto& index : indexes_) index->Deleted(record, last);
  ++counter_;
}

}  // namespace hintarium::edb
