// The dataset's key search, ranges and find operations on the current index.
#include <algorithm>
#include <mutex>

#include "data/field_names.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_fields.h"

namespace hintarium::edb {

// Fills a blank record image with key values for the current index: value k goes to the index's
// k-th field, and the loop stops at the shorter list, so extra values are ignored and unset key
// fields keep the blank image's content.
std::vector<uint8_t> TEasyDataset::KeyImage(const std::vector<Value>& values) {
  std::vector<uint8_t> image = manager_->NewRecordImage();
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  TRecordImage record(manager_->Layout(), image.data());
  for (size_t k = 0; k < values.size() && k < header.FieldNumbers.size(); ++k) {
    const int32_t field = header.FieldNumbers[k];
    // A negative field number stands for the record ID, which is set apart from the stored fields.
    if (field < 0) {
      record.SetRecordID(static_cast<int32_t>(values[k].AsInteger()));
    } else {
      SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field)], field,
                    image.data(), values[k]);
    }
  }
  return image;
}

// Binary search over the current index order, comparing only the first `parts` key parts. With
// upper false it gives the first position not below the key, with upper true the first above it,
// both in 0..size; for keys A, B, B, C and search B that is 1 and 3.
int32_t TEasyDataset::KeyBound(const std::vector<uint8_t>& image, int32_t parts, bool upper) {
  TIndexList& list = IndexListOf(*manager_);
  const TIndexKey& key = list.Key(current_index_);
  const std::vector<uint8_t> search = key.Extract(image.data());
  const std::vector<int32_t>& array = list.Array(current_index_);
  int32_t lo = 0, hi = static_cast<int32_t>(array.size());
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = key.Compare(list.KeyAt(current_index_, mid), search.data(), parts, false);
    if (upper ? c <= 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// BuildList turns the stored bound values into index positions on every rebuild, so the range
// follows later posts.
void TEasyDataset::SetRange(const std::vector<Value>& start, const std::vector<Value>& end) {
  SessionLock session;
  CheckBrowseMode();
  range_start_ = start;
  range_end_ = end;
  ranged_ = true;
  BuildList();
  First();
}

void TEasyDataset::CancelRange() {
  if (!ranged_) return;
  ranged_ = false;
  if (Active()) Refresh();
}

// Lands on the first visible record from the key's lower bound up to its upper bound (exact) or up
// to the end of the index (nearest): nearest "Bz" among Ab, Abc, Bcd, Cde gives Cde. Returns false
// without moving when no record qualifies.
bool TEasyDataset::GotoKeyImage(const std::vector<uint8_t>& image, int32_t parts, bool exact) {
  const int32_t at = KeyBound(image, parts, false);
  const int32_t past =
      exact ? KeyBound(image, parts, true)
            : static_cast<int32_t>(IndexListOf(*manager_).Array(current_index_).size());
  for (int32_t i = at; i < past; ++i) {
    const int32_t phys = IndexListOf(*manager_).Array(current_index_)[static_cast<size_t>(i)];
    if (VisibleRecord(phys)) {
      ScrollTo(phys);
      return true;
    }
  }
  return false;
}

bool TEasyDataset::FindKey(const std::vector<Value>& key) {
  SessionLock session;
  CheckBrowseMode();
  // A list made stale by other datasets' posts is rebuilt before VisibleRecord judges any record.
  SyncList();
  return GotoKeyImage(KeyImage(key), static_cast<int32_t>(key.size()), true);
}

void TEasyDataset::FindNearest(const std::vector<Value>& key) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  GotoKeyImage(KeyImage(key), static_cast<int32_t>(key.size()), false);
}

void TEasyDataset::SetKey() {
  SessionLock session;
  CheckBrowseMode();
  key_buffer_ = manager_->NewRecordImage();
  key_parts_ = 0;
  set_key_ = true;
}

bool TEasyDataset::GotoKey() {
  SessionLock session;
  if (!set_key_) return false;
  // Key mode ends before the search, so even a failed search needs a new SetKey.
  set_key_ = false;
  SyncList();
  return GotoKeyImage(key_buffer_, key_parts_, true);
}

void TEasyDataset::GotoNearest() {
  SessionLock session;
  if (!set_key_) return;
  set_key_ = false;
  SyncList();
  GotoKeyImage(key_buffer_, key_parts_, false);
}

// Only fields of the current index may be set; any other raises 1086. key_parts_ grows to the
// highest part set plus one: on index System;Titel, setting Titel alone gives 2, and System is
// then compared as the blank image holds it.
void TEasyDataset::SetKeyField(const TEasyField& field, const Value& value) {
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  int32_t part = -1;
  for (int32_t k = 0; k < header.FieldCount() && part < 0; ++k) {
    if (header.FieldNumbers[static_cast<size_t>(k)] == field.FieldNo()) part = k;
  }
  if (part < 0) throw ETblException(1086, {field.Name()});
  if (field.FieldNo() < 0) {
    TRecordImage(manager_->Layout(), key_buffer_.data())
        .SetRecordID(static_cast<int32_t>(value.AsInteger()));
  } else {
    SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field.FieldNo())],
                  field.FieldNo(), key_buffer_.data(), value);
  }
  key_parts_ = std::max(key_parts_, part + 1);
}

// ---- find operations -------------------------------------------------------------------

bool TEasyDataset::Find(FindMove which) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  // Under FindUsesPlainMoves the find operations are the plain moves, and found_ reports whether
  // the move reached a record.
  if (FindUsesPlainMoves(filter_text_, bde_like_filter_, filtered_)) {
    switch (which) {
      case FindMove::kFirst:
        First();
        found_ = has_current_;
        break;
      case FindMove::kLast:
        Last();
        found_ = has_current_;
        break;
      case FindMove::kNext:
        Next();
        found_ = !eof_;
        break;
      case FindMove::kPrior:
        Prior();
        found_ = !bof_;
        break;
    }
    return found_;
  }
  // find_cursor_ starts over whenever the table's change counter or the filter text differs from
  // those of the last find.
  if (find_counter_ != manager_->Header().ChangeCounter || find_text_ != filter_text_) {
    find_cursor_.Reset();
    find_counter_ = manager_->Header().ChangeCounter;
    find_text_ = filter_text_;
  }
  // Matches follow filter_text_ even when Filtered is off, listed in current index order.
  auto collect = [this] {
    std::unique_ptr<TDatasetFilter> filter =
        MakeDatasetFilter(*manager_, filter_text_, filter_options_, true);
    return CollectInIndexOrder(IndexListOf(*manager_).Array(current_index_), filter->Evaluate());
  };
  auto visible = [this](int32_t record) { return VisibleRecord(record); };
  int32_t phys = -1;
  switch (which) {
    case FindMove::kFirst:
      phys = find_cursor_.First(collect, visible);
      break;
    case FindMove::kLast:
      phys = find_cursor_.Last(collect, visible);
      break;
    case FindMove::kNext:
      phys = find_cursor_.Next(collect, visible);
      break;
    case FindMove::kPrior:
      phys = find_cursor_.Prior(collect, visible);
      break;
  }
  found_ = phys >= 0;
  if (found_) ScrollTo(phys);
  return found_;
}

}  // namespace hintarium::edb
