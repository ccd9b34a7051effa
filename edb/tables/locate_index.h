#pragma once

// Searches on a field no index of the table covers. The first equality search on such a
// field builds a sorted list of the field's values in memory; the table's record changes
// keep it in step, and anything else that moves the table's ChangeCounter drops it. It is
// never stored.

#include <cstdint>
#include <memory>
#include <vector>

#include "edb/tables/index_header.h"
#include "edb/tables/index_key.h"

namespace hintarium::edb {

class TEasyDataManager;
struct TSearchOperation;

// The sorted values of one field under one letter-case rule.
class TLocateIndex {
 public:
  // Reads every record of the table.
  TLocateIndex(TEasyDataManager& table, int32_t field, bool case_insensitive);

  int32_t Field() const { return field_; }
  bool CaseInsensitive() const { return case_insensitive_; }
  // The records equal to the condition's value, in physical order.
  std::vector<int32_t> Matching(TEasyDataManager& table, const TSearchOperation& operation) const;

  void Appended(int32_t record, const uint8_t* image);
  void Updated(int32_t record, const uint8_t* image);
  // Move-the-last delete: `last` takes the place of `record`.
  void Deleted(int32_t record, int32_t last);

 private:
  const uint8_t* KeyOf(int32_t record) const {
    return keys_.data() + static_cast<size_t>(record) * size_;
  }
  bool Before(int32_t a, int32_t b) const;
  void Insert(int32_t record);
  void Remove(int32_t record);

  int32_t field_;
  bool case_insensitive_;
  TIndexHeader header_;
  TIndexKey key_;
  size_t size_;
  std::vector<uint8_t> keys_;   // packed keys by physical number
  std::vector<int32_t> order_;  // physical numbers by key, then number
};

// Where the records that match a condition lie in the order of a key on its field.
enum class TMatchesLie {
  Together,       // one run of the order
  WithinStretch,  // among others, in the stretch of the texts beginning with the value
  Anywhere,       // no bound: every record is tested
};

// A partial compare on a String under a locale whose order weighs whole texts (the
// collation's slow path) sees only the value's length of each text, while the order sees
// all of it: "Ab" < "abc" < "Abc". Such a partial equality is bounded by the value's stretch
// when the collation has them (Collation::prefix_stretches); a WideString's and any other
// partial condition's matches may lie anywhere.
TMatchesLie HowMatchesLie(TEasyDataManager& table, const TSearchOperation& operation);

// The locate indexes of one open table, valid for the ChangeCounter they were kept up to.
class TLocateIndexes {
 public:
  // Whether `operation` is one these indexes answer: an equality whose matches lie together
  // or within a stretch.
  static bool Answers(TEasyDataManager& table, const TSearchOperation& operation);
  // The records matching an operation Answers accepts, in physical order; builds the
  // field's index when it has none.
  std::vector<int32_t> Matching(TEasyDataManager& table, const TSearchOperation& operation);

  // Called by the record changes before they move ChangeCounter.
  void Appended(TEasyDataManager& table, int32_t record, const uint8_t* image);
  void Updated(TEasyDataManager& table, int32_t record, const uint8_t* image);
  void Deleted(TEasyDataManager& table, int32_t record, int32_t last);
  void Clear() { indexes_.clear(); }

 private:
  // Drops every index when the table changed otherwise than through the calls above.
  bool Current(TEasyDataManager& table);

  std::vector<std::unique_ptr<TLocateIndex>> indexes_;
  int32_t counter_ = 0;
};

}  // namespace hintarium::edb
