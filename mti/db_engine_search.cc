// TmtbDBEng: key search and the range, locate, and filtering.
#include <algorithm>
#include <cstring>

#include "data/little_endian.h"
#include "mti/db_engine.h"
#include "mti/field_types.h"
#include "mti/mti_errors.h"
#include "mti/record_compare.h"

namespace hintarium::mti {

namespace {

// Only the empty text and these four exact spellings count as null, so a text such as "null" or
// "nil" is converted as an ordinary value.
bool IsNullText(const std::string& t) {
  return t.empty() || t == "Nil" || t == "Null" || t == "NIL" || t == "NULL";
}

}  // namespace

// ---- searching and the range -------------------------------------------------------------

IndexRecordCompare TmtbDBEng::ComparerFor(int index, const uint8_t* key) {
  // Each comparison reads the candidate record into the shared compare_buf_, so every call
  // overwrites the image read by the one before it.
  return [this, index, key](int32_t record) {
    ReadRecord(record, compare_buf_.data());
    return CompareKeys(def_, index, key, compare_buf_.data(), true);
  };
}

IndexSearchResult TmtbDBEng::SearchIndex(int index, const uint8_t* key) {
  return indexes_.Index(index).Search(key, ComparerFor(index, key));
}

// bound[f] is field f's status byte: 2 when building a high bound on an ascending index or a low
// bound on a descending one, else 0. The current index's fields are set after index 0's, so its
// direction decides for fields the two share.
void TmtbDBEng::SetBoundOpen(uint8_t* bound, bool high) {
  std::memset(bound, 0, size_t(RecordSize()));
  auto open_fields = [&](const IndexDef& x) {
    uint8_t status = (high != x.Descending()) ? 2 : 0;
    for (int f : x.fields) bound[f] = status;
  };
  open_fields(def_.indexes[0]);
  open_fields(def_.indexes[size_t(current_)]);
}

// The key searches move the index cursor, so its position is saved first and put back at the end,
// clamped to Total when entries were removed. With a range, the low search's seek position is the
// first entry not below the low bound. An unfound high bound's seek position is the first entry
// above it, hence Prior, or Last when no entry lies above. Example: keys 10, 20, 30 with range
// 15..25 give first 20 at ordinal 2, then seek 30 at 3, Prior 20 at 2, so range_count_ is 1.
void TmtbDBEng::RecomputeRange() {
  TIndex& index = Cur();
  int32_t saved = index.HasCursor() ? index.Position() : 0;
  first_record_ = last_record_ = -1;
  first_ordinal_ = range_count_ = 0;
  if (index.Total() > 0) {
    int32_t first = -1, last = -1, first_ord = 0, last_ord = 0;
    if (!range_active_) {
      first = index.MoveToPosition(1);
      first_ord = 1;
      last = index.MoveToPosition(index.Total());
      last_ord = index.Total();
    } else {
      SearchIndex(current_, Buf(kLowBoundBuf));
      first = index.SeekSearchPosition();
      first_ord = first >= 0 ? index.Position() : 0;
      IndexSearchResult high = SearchIndex(current_, Buf(kHighBoundBuf));
      last = index.SeekSearchPosition();
      if (!high.found) last = last < 0 ? index.Last() : index.Prior();
      last_ord = last >= 0 ? index.Position() : 0;
      // Prior() from the first entry stays there and reports -1.
    }
    // A range whose low bound lies above its high bound, or one that finds no entry, leaves
    // range_count_ at 0.
    if (first >= 0 && last >= 0 && first_ord <= last_ord) {
      first_record_ = first;
      last_record_ = last;
      first_ordinal_ = first_ord;
      range_count_ = last_ord - first_ord + 1;
    }
  }
  if (saved > 0) index.MoveToPosition(std::min(saved, index.Total()));
}

void TmtbDBEng::SetEmpty() {
  // Blob slots are cleared only when a record was current, since only then can any have been
  // loaded.
  if (current_record_ >= 0) ResetBlobSlots();
  current_record_ = -1;
  bof_ = eof_ = true;
}

void TmtbDBEng::ReadCurrent(int32_t r) {
  // A negative record number means the index gave no entry where the range promised one.
  if (r < 0) Fail(kMsgTableCorrupted);
  if (r != current_record_) ResetBlobSlots();
  // Cleared before the read so that a failing read leaves no record claimed as current. Blob slots
  // survive only a re-read of the same record.
  current_record_ = -1;
  ReadRecord(r, Buf(kCurrentBuf));
  current_record_ = r;
}

void TmtbDBEng::MoveToOrdinal(int32_t ordinal) { ReadCurrent(Cur().MoveToPosition(ordinal)); }

bool TmtbDBEng::InRange(int32_t ordinal) const {
  return range_count_ > 0 && ordinal >= first_ordinal_ && ordinal <= LastOrdinal();
}

// Both bounds are opened, so the range becomes the whole index and the cursor lands on its first
// entry with bof_ set.
void TmtbDBEng::SetCurrentIndex(int index) {
  if (index < 0 || index >= IndexCount()) Fail(kMsgInvalidIndexNumber);
  CheckFileSize();
  current_ = index;
  indexes_.SetCurrent(index);
  range_active_ = false;
  SetBoundOpen(Buf(kLowBoundBuf), false);
  SetBoundOpen(Buf(kHighBoundBuf), true);
  RecomputeRange();
  current_record_ = -1;
  if (range_count_ == 0) {
    SetEmpty();
    return;
  }
  MoveToOrdinal(first_ordinal_);
  bof_ = true;
  eof_ = false;
}

void TmtbDBEng::SetRange(const std::vector<std::string>& low,
                         const std::vector<std::string>& high) {
  // Buffer 0 goes through the old-values buffer and back around the filling, so the current image
  // comes out unchanged. Old values are overwritten.
  std::memcpy(Buf(kOldBuf), Buf(kCurrentBuf), size_t(RecordSize()));
  const IndexDef& x = def_.indexes[size_t(current_)];
  auto fill = [&](uint8_t* bound, const std::vector<std::string>& texts, bool is_high) {
    SetBoundOpen(bound, is_high);
    // Texts beyond the index's fields or kMaxKeyFields are ignored. Fields without a text keep the
    // open status from SetBoundOpen.
    size_t n = std::min({texts.size(), x.fields.size(), size_t(kMaxKeyFields)});
    for (size_t i = 0; i < n; ++i) {
      int f = x.fields[i];
      const FieldDef& field = def_.fields[size_t(f)];
      if (IsNullText(texts[i])) {
        SetFieldNull(field, f, bound);
        continue;
      }
      try {
        TextToFieldValue(field, f, texts[i], bound);
      } catch (const std::exception&) {
        Fail(kMsgConvertArray);
      }
    }
  };
  fill(Buf(kLowBoundBuf), low, false);
  fill(Buf(kHighBoundBuf), high, true);
  std::memcpy(Buf(kCurrentBuf), Buf(kOldBuf), size_t(RecordSize()));
  range_active_ = true;
  RecomputeRange();
  if (range_count_ == 0) {
    SetEmpty();
    return;
  }
  MoveToOrdinal(first_ordinal_);
  bof_ = true;
  eof_ = false;
}

// Selecting the same index again opens both bounds and moves to the first record.
void TmtbDBEng::CancelRange() { SetCurrentIndex(current_); }

// ---- locate ----------------------------------------------------------------------------

int TmtbDBEng::ChooseLocateIndex(const std::vector<int>& fields, bool case_insensitive,
                                 bool partial) const {
  // Indexes are tried from the highest number down. One qualifies when its case handling matches,
  // it is not descending for a partial search, and its leading key fields equal the wanted fields
  // as a set. Example: fields {3, 1} match an index on (1, 3, 5) but not one on (1, 5, 3).
  std::vector<int> wanted(fields);
  std::sort(wanted.begin(), wanted.end());
  for (int i = IndexCount() - 1; i >= 0; --i) {
    const IndexDef& x = def_.indexes[size_t(i)];
    if (x.CaseInsensitive() != case_insensitive || (partial && x.Descending())) continue;
    if (x.fields.size() < wanted.size()) continue;
    std::vector<int> leading(x.fields.begin(), x.fields.begin() + std::ptrdiff_t(wanted.size()));
    std::sort(leading.begin(), leading.end());
    if (leading == wanted) return i;
  }
  return -1;
}

bool TmtbDBEng::MatchesFields(const std::vector<int>& fields, const uint8_t* key,
                              const uint8_t* rec, bool case_insensitive, int partial) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    int f = fields[i];
    // Only the last field is compared with the partial length; earlier fields must match whole.
    int p = i + 1 == fields.size() ? partial : 0;
    if (CompareField(def_.fields[size_t(f)], f, key, rec, case_insensitive, p) != 0) return false;
  }
  return true;
}

bool TmtbDBEng::Locate(const std::vector<int>& fields, const uint8_t* key, bool move,
                       bool case_insensitive, int partial_length, int index, uint8_t* out) {
  // An empty range, no fields or a bad field number returns false before the cursor is touched.
  if (range_count_ == 0 || fields.empty()) return false;
  for (int f : fields)
    if (f < 0 || f >= FieldCount()) return false;
  TIndex& cur = Cur();
  int32_t saved_ordinal = cur.HasCursor() ? cur.Position() : 0;
  int32_t saved_record = current_record_;
  bool saved_bof = bof_, saved_eof = eof_;
  // Repositioning errors are swallowed so that every failure path can still put back the saved
  // cursor state and return false.
  auto restore = [&] {
    try {
      if (saved_ordinal > 0) cur.MoveToPosition(saved_ordinal);
    } catch (...) {
    }
    current_record_ = saved_record;
    bof_ = saved_bof;
    eof_ = saved_eof;
  };
  uint8_t* rec = walk_buf_.data();
  try {
    int32_t hit = -1;
    // Without a usable index, the range is scanned in the current index's order, so the hit is the
    // first matching record in that order. Records the filter rejects are skipped.
    if (index < 0 || index >= IndexCount()) {
      int32_t r = cur.MoveToPosition(first_ordinal_);
      for (int32_t i = 0; i < range_count_; ++i) {
        if (i > 0) r = cur.Next();
        ReadRecord(r, rec);
        if (filtering_ && !Accepted(r, rec)) continue;
        if (MatchesFields(fields, key, rec, case_insensitive, partial_length)) {
          hit = r;
          break;
        }
      }
    } else {
      uint8_t* search_key = Buf(kScratchBuf);
      std::memcpy(search_key, key, size_t(RecordSize()));
      const IndexDef& x = def_.indexes[size_t(index)];
      // On a descending index, key fields whose status byte is 0 get the status byte their owning
      // index's direction gives. Index x is handled last, so its direction wins for shared fields.
      if (x.Descending()) {
        for (const IndexDef* owner : std::initializer_list<const IndexDef*>{&def_.indexes[0], &x})
          for (int f : owner->fields)
            if (key[f] == 0) search_key[f] = owner->Descending() ? 2 : 0;
      }
      // The first entry not below the key in index c's own fields: equal keys count as
      // below, so the search ends before every entry that matches.
      indexes_.Index(index).Search(search_key, [this, index, search_key](int32_t record) {
        ReadRecord(record, compare_buf_.data());
        int c = CompareKeys(def_, index, search_key, compare_buf_.data(), false);
        return c == 0 ? -1 : c;
      });
      // Only the entry at the seek position is tested. Since the search stops before all equal
      // keys, that entry is the first candidate in the chosen index's order.
      int32_t r = indexes_.Index(index).SeekSearchPosition();
      if (r >= 0) {
        ReadRecord(r, rec);
        bool in_range = true;  // without a range every entry lies in it
        // On the current index the range is checked by ordinal. On another index, the record's key
        // on the current index is compared with the images of the range's first and last records.
        if (range_active_ && index == current_) {
          in_range = InRange(cur.Position());
        } else if (range_active_) {
          ReadRecord(first_record_, Buf(kRangeFirstBuf));
          ReadRecord(last_record_, Buf(kRangeLastBuf));
          in_range = CompareKeys(def_, current_, rec, Buf(kRangeFirstBuf), true) >= 0 &&
                     CompareKeys(def_, current_, rec, Buf(kRangeLastBuf), true) <= 0;
        }
        if (in_range && MatchesFields(fields, key, rec, case_insensitive, partial_length) &&
            (!filtering_ || Accepted(r, rec)))
          hit = r;
      }
    }
    if (hit < 0) {
      restore();
      return false;
    }
    if (out) std::memcpy(out, rec, size_t(RecordSize()));
    if (!move) {
      restore();
      return true;
    }
    // An index search moved another index's cursor, not the current one, so the current index is
    // searched for the hit's key. Its seek position must be the hit itself, otherwise the table
    // counts as corrupted.
    if (index >= 0) {
      SearchIndex(current_, rec);
      if (cur.SeekSearchPosition() != hit) Fail(kMsgTableCorrupted);
    }
    // Restoring current_record_ first lets ReadCurrent keep the loaded blob slots when the hit is
    // the record that was already current.
    current_record_ = saved_record;
    ReadCurrent(hit);
    bof_ = eof_ = false;
    return true;
  } catch (const std::exception& e) {
    last_error_ = e.what();
    restore();
    return false;
  }
}

// ---- filtering -------------------------------------------------------------------------

void TmtbDBEng::SetFilterCallbacks(RecordFilter expression, RecordFilter event) {
  expression_ = std::move(expression);
  event_ = std::move(event);
}

void TmtbDBEng::SetFilterActive(bool expression_active, bool event_active) {
  expression_active_ = expression_active;
  event_active_ = event_active;
}

void TmtbDBEng::SetFiltering(bool on) {
  if (on) {
    // Switching on fails unless a callback is both set and active. The per-record cache starts
    // empty on every switch.
    bool any = (expression_active_ && expression_) || (event_active_ && event_);
    if (!any) Fail(kMsgFilterOperations);
    filter_list_.Clear();
    // A reader checks the file once per switch, not at every step, and keeps the images it
    // reads until the filter is switched again: a writer's changes show from the next switch.
    CheckFileSize();
    SetReaderCache(true);
    filtering_ = true;
    RecordCountInRange();
    return;
  }
  filtering_ = false;
  filter_list_.Clear();
  SetReaderCache(false);
  // Leaving filtering with no current record, for example after a filtered walk found none, moves
  // to the range's first record.
  if (current_record_ < 0 && range_count_ > 0) First();
}

bool TmtbDBEng::Accepted(int32_t r, const uint8_t* image) {
  bool ok = true;
  // The expression's answer is cached per record in filter_list_. The event is asked each time,
  // and only when the expression accepted.
  if (expression_active_ && expression_) {
    TFilterList::State state = filter_list_.Get(r);
    if (state == TFilterList::kUnknown) {
      ok = expression_(image);
      filter_list_.Set(r, ok ? TFilterList::kAccepted : TFilterList::kRejected);
    } else {
      ok = state == TFilterList::kAccepted;
    }
  }
  if (ok && event_active_ && event_) ok = event_(image);
  return ok;
}

// Calls expression_ without checking it, so an expression callback must be set. Free records are
// never marked in filter_list_, so a run holding one is read again on every call.
int32_t TmtbDBEng::EvaluateDataFile() {
  size_t size = size_t(RecordSize());
  // Runs of about 256 KB: few reads of the file, a buffer that stays in the cache.
  const int32_t kRun = int32_t(std::max<size_t>(1, (size_t(256) << 10) / size));
  std::vector<uint8_t> run;
  int32_t judged = 0;
  ReserveCache();
  for (int32_t first = 0; first < RecordCount(); first += kRun) {
    int32_t n = std::min(kRun, RecordCount() - first);
    int32_t known = 0;
    while (known < n && filter_list_.Get(first + known) != TFilterList::kUnknown) ++known;
    if (known == n) {  // judged before: nothing to read
      judged += n;
      continue;
    }
    run.resize(size_t(kRun) * size + 7);
    if (!ReadRawRun(first, n, run.data())) return -1;  // the index walk reads what is left
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* image = run.data() + size_t(i) * size;
      if (image[0] == kFreeMark) continue;
      ++judged;
      if (filter_list_.Get(first + i) != TFilterList::kUnknown) continue;
      bool accepted = expression_(image);
      filter_list_.Set(first + i, accepted ? TFilterList::kAccepted : TFilterList::kRejected);
      if (accepted) KeepImage(first + i, image);  // the walk that follows reads it
    }
  }
  return judged;
}

bool TmtbDBEng::FilteredWalk(int32_t from, int direction) {
  if (!InRange(from)) return false;
  TIndex& index = Cur();
  int32_t r = index.MoveToPosition(from);
  int32_t steps = 0;
  // steps bounds the walk by the record count, so an index that loops fails as corrupted instead
  // of spinning.
  for (int32_t ordinal = from; InRange(ordinal); ordinal += direction) {
    if (++steps > RecordCount()) Fail(kMsgTableCorrupted);
    if (ordinal != from) r = direction > 0 ? index.Next() : index.Prior();
    if (r < 0) Fail(kMsgTableCorrupted);
    // The cache is trusted only while the expression filters alone; with the event active, every
    // record is read and asked again.
    TFilterList::State state = ExpressionOnly() ? filter_list_.Get(r) : TFilterList::kUnknown;
    if (state == TFilterList::kRejected) continue;
    if (state == TFilterList::kAccepted) {
      ReadCurrent(r);
      return true;
    }
    ReadRecord(r, walk_buf_.data());
    if (Accepted(r, walk_buf_.data())) {
      ReadCurrent(r);
      return true;
    }
  }
  return false;
}

void TmtbDBEng::FilteredFirst() {
  found_ = range_count_ > 0 && FilteredWalk(first_ordinal_, +1);
  if (!found_) return SetEmpty();
  bof_ = true;
  eof_ = false;
}

void TmtbDBEng::FilteredLast() {
  found_ = range_count_ > 0 && FilteredWalk(LastOrdinal(), -1);
  if (!found_) return SetEmpty();
  eof_ = true;
  bof_ = false;
}

void TmtbDBEng::FilteredNext() {
  found_ = false;
  if (current_record_ < 0 || eof_) return;
  bof_ = false;
  int32_t ordinal = Cur().Position();
  found_ = FilteredWalk(ordinal + 1, +1);
  // Without a later accepted record, the index cursor goes back to the current record, which stays
  // current, and eof_ is set.
  if (!found_) {
    Cur().MoveToPosition(ordinal);
    eof_ = true;
  }
}

void TmtbDBEng::FilteredPrior() {
  found_ = false;
  if (current_record_ < 0 || bof_) return;
  eof_ = false;
  int32_t ordinal = Cur().Position();
  found_ = FilteredWalk(ordinal - 1, -1);
  // Without an earlier accepted record, the index cursor returns to the current record and bof_ is
  // set.
  if (!found_) {
    Cur().MoveToPosition(ordinal);
    bof_ = true;
  }
}

void TmtbDBEng::FilterCheckAfterChange() {
  if (!filtering_ || current_record_ < 0) return;
  if (Accepted(current_record_, Buf(kCurrentBuf))) return;
  int32_t ordinal = Cur().Position();
  // A changed record the filter no longer accepts gives way to the next accepted record, then the
  // prior one, else to no current record.
  if (FilteredWalk(ordinal + 1, +1) || FilteredWalk(ordinal - 1, -1)) return;
  SetEmpty();
}

}  // namespace hintarium::mti
