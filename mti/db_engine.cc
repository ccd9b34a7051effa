#include "mti/db_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/little_endian.h"
#include "mti/definition_file.h"
#include "mti/field_types.h"
#include "mti/mti_errors.h"
#include "mti/record_compare.h"
#include "mti/table_damage.h"

namespace hintarium {

namespace {

constexpr const char* kMsgReadOnly = "Cannot modify a read-only dataset";
constexpr int32_t kCompactThreshold = 20;
constexpr int32_t kSpareRecords = 10;

bool IsNullText(const std::string& t) {
  return t.empty() || t == "Nil" || t == "Null" || t == "NIL" || t == "NULL";
}

RecordShape ShapeOf(const TableDefinition& def, const std::string& table) {
  RecordShape shape;
  shape.table = table;
  for (const FieldDef& f : def.fields) {
    // Without a blob file a memo field holds no data, so its reference is not looked at.
    RecordShape::Kind kind = f.type == 'S'                                  ? RecordShape::kString
                             : IsBlobType(f.type) && def.HasBlobFile() ? RecordShape::kBlob
                                                                         : RecordShape::kOther;
    shape.fields.push_back({f.offset, f.Width(), kind, TrimBlanks(f.name)});
  }
  return shape;
}

}  // namespace

TmtbDBEng::TmtbDBEng() = default;

TmtbDBEng::~TmtbDBEng() {
  try {
    Close();
  } catch (const std::exception&) {
    // A table closed by its owner reports the failure; one dropped unclosed cannot.
  }
}

void TmtbDBEng::Fail(const std::string& message) {
  last_error_ = message;
  throw EMiniTbDBError(message);
}

// ---- open and close ----------------------------------------------------------------------

int TmtbDBEng::Open(const std::string& definition_name, TableOpenMode mode, int retries) {
  Close();
  missing_file_line_.clear();
  int rc = kOpenOk;
  try {
    rc = OpenSteps(definition_name, mode, retries);
  } catch (const Exception& e) {  // a name two files answer to
    last_error_ = e.what();
    rc = kOpenDataFileMissing;
  }
  if (rc < 0) {
    CloseFiles();
    std::string missing;
    try {
      TableFiles files(definition_name);  // the definition itself was read, or failed to be
      if (rc < kOpenDefinitionBad) missing = files.MissingFile(IndexCount(), def_.HasBlobFile());
    } catch (const Exception& e) {
      missing = e.what();
    }
    if (!missing.empty()) missing_file_line_ = "\r\n" + missing;
    return rc;
  }
  open_ = true;
  return rc;
}

int TmtbDBEng::OpenSteps(const std::string& definition_name, TableOpenMode mode, int retries) {
  files_ = std::make_unique<TableFiles>(definition_name);
  if (!lock_.Open(files_->Definition(), mode, retries)) return kOpenDefinitionLocked;
  writable_ = mode == TableOpenMode::kReadWrite;
  try {
    std::string bytes;
    if (!lock_.ReadAll(&bytes)) return kOpenDefinitionBad;
    def_ = ParseDefinition(bytes);
  } catch (const Exception& e) {
    last_error_ = e.what();
    return kOpenDefinitionBad;
  }
  definition_name_ = definition_name;
  errno = 0;
  if (!OpenDataFile(files_->Data(), def_.record_size, writable_, ShapeOf(def_, definition_name), *io_))
    return Refused(files_->Data()) ? kOpenRefused : kOpenDataFileMissing;
  compare_buf_.assign(size_t(def_.record_size + 7), 0);
  walk_buf_.assign(size_t(def_.record_size + 7), 0);

  try {
    errno = 0;
    indexes_.Open(def_, files_->Base(), writable_);
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return Refused(files_->Base() + " index files") ? kOpenRefused : kOpenIndexFailed;
  }

  try {
    if (def_.HasBlobFile()) {
      blob_ = std::make_unique<TBlobFile>();
      errno = 0;
      if (!blob_->Open(files_->Blob(), writable_, *io_))
        return Refused(files_->Blob()) ? kOpenRefused : kOpenBlobOrChainBad;
      for (int f = 0; f < FieldCount(); ++f)
        if (IsBlobType(def_.fields[size_t(f)].type)) slots_.push_back(TBlob{f, -1, TBlob::kNotLoaded, {}});
    }
    header_ = indexes_.Index(0).ReadTableHeader();
    LoadFreeChain(header_.first_free, header_.free_count);
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return kOpenBlobOrChainBad;
  }

  index_order_checked_ = false;
  if (writable_ && int32_t(FreeList().size()) > kCompactThreshold) {
    // Compacting moves records through the indexes: their order must be ours first.
    if (!IndexPagesInOrder()) {
      last_error_ = kMsgIndexCorrupted;
      return kOpenIndexFailed;
    }
    index_order_checked_ = true;
    if (!CompactDataFile()) return kOpenPositionFailed;
  }
  try {
    SetCurrentIndex(0);
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return kOpenPositionFailed;
  }
  return kOpenOk;
}

bool TmtbDBEng::IndexPagesInOrder() {
  std::vector<uint8_t> previous(size_t(def_.record_size)), current(size_t(def_.record_size));
  for (int i = 0; i < IndexCount(); ++i) {
    TIndex& index = indexes_.Index(i);
    const int32_t cursor = index.Position();  // the walk leaves the cursor where it was
    bool in_order = true;
    try {
      int32_t r = index.First();
      for (int32_t k = 0; in_order && k < index.Total() && r >= 0; ++k, r = index.Next()) {
        ReadRecord(r, current.data());
        in_order = k == 0 || CompareKeys(def_, i, previous.data(), current.data(), true) <= 0;
        previous.swap(current);
      }
    } catch (const std::exception&) {
      // a record that can't be read: reading it fails on its own
    }
    index.MoveToPosition(cursor);
    if (!in_order) return false;
  }
  return true;
}

void TmtbDBEng::RequireIndexOrder() {
  if (index_order_checked_) return;
  if (!IndexPagesInOrder()) Fail(kMsgIndexCorrupted);
  index_order_checked_ = true;
}

void TmtbDBEng::Close() {
  std::string failure;
  std::string table = definition_name_;
  if (open_ && writable_) {
    try {
      SortFreeList();
      WriteHeader();
      RewriteFreeChain();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  std::string files_failure = CloseFiles();
  if (failure.empty()) failure = files_failure;
  if (failure.empty()) return;
  last_error_ = failure;
  throw EMiniTbDBError("The changes to table " + table + " could not all be written when it was closed (" +
                       failure + "); the table may be damaged.");
}

std::string TmtbDBEng::CloseFiles() {
  std::string failure;
  try {
    indexes_.Close();
  } catch (const std::exception& e) {
    if (writable_) failure = e.what();
  }
  if (blob_) {
    try {
      blob_->Close([this](int32_t record, int32_t field, int32_t offset) {
        UpdateBlobOwner(record, field, offset);
      });
    } catch (const std::exception& e) {
      if (writable_ && failure.empty()) failure = e.what();
    }
    blob_.reset();
  }
  slots_.clear();
  CloseDataFile();
  lock_.Close();
  files_.reset();
  open_ = false;
  writable_ = false;
  current_ = 0;
  current_record_ = -1;
  bof_ = eof_ = true;
  range_active_ = false;
  first_record_ = last_record_ = -1;
  first_ordinal_ = range_count_ = 0;
  filtering_ = found_ = false;
  filter_list_.Clear();
  header_ = TableHeaderRecord{};
  definition_name_.clear();
  return failure;
}

void TmtbDBEng::WriteHeader() {
  header_.free_count = int32_t(FreeList().size());
  header_.first_free = FreeList().empty() ? -1 : FreeList().front();
  ++header_.change_counter;
  indexes_.Index(0).WriteTableHeader(header_);
}

// ---- definition ------------------------------------------------------------------------

const FieldDef& TmtbDBEng::FieldInfo(int field) const {
  if (field < 0 || field >= FieldCount()) {
    std::string message = std::string(kMsgFieldOutOfRange) + " " + std::to_string(field);
    const_cast<TmtbDBEng*>(this)->last_error_ = message;
    throw EMiniTbDBError(message);
  }
  return def_.fields[size_t(field)];
}

bool TmtbDBEng::FieldAttribute(int field, Attribute which, std::string* text) const {
  const FieldDef& f = FieldInfo(field);
  switch (which) {
    case Attribute::kRequired: *text = f.required ? "True" : ""; return f.required;
    case Attribute::kDefault: *text = f.default_text; return f.has_default;
    case Attribute::kMinimum: *text = f.min_text; return f.has_min;
    case Attribute::kMaximum: *text = f.max_text; return f.has_max;
  }
  return false;
}

const IndexDef& TmtbDBEng::IndexInfo(int index) const {
  if (index < 0 || index >= IndexCount()) throw EMiniTbDBError(kMsgInvalidIndexNumber);
  return def_.indexes[size_t(index)];
}

std::string TmtbDBEng::IndexFieldName(int index, int position) const {
  const IndexDef& x = IndexInfo(index);
  if (position < 0 || position >= int(x.fields.size()))
    throw EMiniTbDBError(kMsgInvalidFieldNumber);
  return TrimBlanks(def_.fields[size_t(x.fields[size_t(position)])].name);
}

std::string TmtbDBEng::IndexFieldNames(int index) const {
  std::string names;
  for (int i = 0; i < int(IndexInfo(index).fields.size()); ++i) {
    if (i > 0) names += ";";
    names += IndexFieldName(index, i);
  }
  return names;
}

// ---- buffers ---------------------------------------------------------------------------

void TmtbDBEng::PutRecord(const uint8_t* image) {
  std::memcpy(Buf(kCurrentBuf), image, size_t(RecordSize()));
}

void TmtbDBEng::InitRecord() {
  std::memset(Buf(kCurrentBuf), 0, size_t(RecordSize()));
  ResetBlobSlots();
}

void TmtbDBEng::Reread() {
  ResetBlobSlots();
  if (current_record_ >= 0) ReadRecord(current_record_, Buf(kCurrentBuf));
}

void TmtbDBEng::SaveOldValues() {
  std::memcpy(Buf(kOldBuf), Buf(kCurrentBuf), size_t(RecordSize()));
}

// ---- searching and the range -------------------------------------------------------------

IndexRecordCompare TmtbDBEng::ComparerFor(int index, const uint8_t* key) {
  return [this, index, key](int32_t record) {
    ReadRecord(record, compare_buf_.data());
    return CompareKeys(def_, index, key, compare_buf_.data(), true);
  };
}

IndexSearchResult TmtbDBEng::SearchIndex(int index, const uint8_t* key) {
  return indexes_.Index(index).Search(key, ComparerFor(index, key));
}

void TmtbDBEng::SetBoundOpen(uint8_t* bound, bool high) {
  std::memset(bound, 0, size_t(RecordSize()));
  auto open_fields = [&](const IndexDef& x) {
    uint8_t status = (high != x.Descending()) ? 2 : 0;
    for (int f : x.fields) bound[f] = status;
  };
  open_fields(def_.indexes[0]);
  open_fields(def_.indexes[size_t(current_)]);
}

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
  if (current_record_ >= 0) ResetBlobSlots();
  current_record_ = -1;
  bof_ = eof_ = true;
}

void TmtbDBEng::ReadCurrent(int32_t r) {
  if (r < 0) Fail(kMsgTableCorrupted);
  if (r != current_record_) ResetBlobSlots();
  current_record_ = -1;
  ReadRecord(r, Buf(kCurrentBuf));
  current_record_ = r;
}

void TmtbDBEng::MoveToOrdinal(int32_t ordinal) { ReadCurrent(Cur().MoveToPosition(ordinal)); }

bool TmtbDBEng::InRange(int32_t ordinal) const {
  return range_count_ > 0 && ordinal >= first_ordinal_ && ordinal <= LastOrdinal();
}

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

void TmtbDBEng::SetRange(const std::vector<std::string>& low, const std::vector<std::string>& high) {
  std::memcpy(Buf(kOldBuf), Buf(kCurrentBuf), size_t(RecordSize()));
  const IndexDef& x = def_.indexes[size_t(current_)];
  auto fill = [&](uint8_t* bound, const std::vector<std::string>& texts, bool is_high) {
    SetBoundOpen(bound, is_high);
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

void TmtbDBEng::CancelRange() { SetCurrentIndex(current_); }

// ---- navigation ------------------------------------------------------------------------

void TmtbDBEng::First() {
  if (filtering_) return FilteredFirst();
  if (range_count_ == 0) return SetEmpty();
  MoveToOrdinal(first_ordinal_);
  bof_ = true;
  eof_ = false;
}

void TmtbDBEng::Last() {
  if (filtering_) return FilteredLast();
  if (range_count_ == 0) return SetEmpty();
  MoveToOrdinal(LastOrdinal());
  eof_ = true;
  bof_ = false;
}

void TmtbDBEng::Next() {
  if (filtering_) return FilteredNext();
  if (eof_ || current_record_ < 0) return;
  bof_ = false;
  int32_t ordinal = Cur().Position();
  if (ordinal >= LastOrdinal()) {
    eof_ = true;
    return;
  }
  ReadCurrent(Cur().Next());
}

void TmtbDBEng::Prior() {
  if (filtering_) return FilteredPrior();
  if (bof_ || current_record_ < 0) return;
  eof_ = false;
  int32_t ordinal = Cur().Position();
  if (ordinal <= first_ordinal_) {
    bof_ = true;
    return;
  }
  ReadCurrent(Cur().Prior());
}

int32_t TmtbDBEng::Position() const {
  if (current_record_ < 0) return 0;
  return const_cast<TMiniTableIndex&>(indexes_).Current().Position() - first_ordinal_ + 1;
}

int32_t TmtbDBEng::MoveBy(int32_t n) {
  int32_t moved = 0;
  while (moved != n) {
    int32_t before = current_record_;
    if (n > 0) Next(); else Prior();
    if (current_record_ == before || current_record_ < 0) break;
    moved += n > 0 ? 1 : -1;
  }
  return moved;
}

int32_t TmtbDBEng::RecordCountInRange() {
  if (!filtering_) return range_count_;
  if (range_count_ == 0) return 0;
  CheckFileSize();
  bool cached = ExpressionOnly();
  // Without a range every live record is one index entry: when they are all judged, the
  // accepted ones are the count.
  if (cached && !range_active_ && EvaluateDataFile() == range_count_) return filter_list_.AcceptedCount();
  TIndex& index = Cur();
  int32_t saved = index.HasCursor() ? index.Position() : 0;
  int32_t count = 0;
  int32_t r = index.MoveToPosition(first_ordinal_);
  for (int32_t i = 0; i < range_count_; ++i) {
    if (i > 0) r = index.Next();
    TFilterList::State state = cached ? filter_list_.Get(r) : TFilterList::kUnknown;
    if (state != TFilterList::kUnknown) {
      count += state == TFilterList::kAccepted;
      continue;
    }
    ReadRecord(r, walk_buf_.data());
    if (Accepted(r, walk_buf_.data())) ++count;
  }
  if (saved > 0) index.MoveToPosition(saved);
  return count;
}

bool TmtbDBEng::GoToRecord(int32_t r) {
  if (!TmtbRecMgr::RecordExists(r)) return false;
  ReadRecord(r, walk_buf_.data());
  IndexSearchResult found = SearchIndex(current_, walk_buf_.data());
  if (!found.found || found.record != r) return false;
  TIndex& index = Cur();
  int32_t saved = index.HasCursor() ? index.Position() : 0;
  index.SeekSearchPosition();
  int32_t ordinal = index.Position();
  bool ok = InRange(ordinal) && (!filtering_ || Accepted(r, walk_buf_.data()));
  if (!ok) {
    if (saved > 0) index.MoveToPosition(saved);
    return false;
  }
  ReadCurrent(r);
  bof_ = eof_ = false;
  return true;
}

// ---- changes ---------------------------------------------------------------------------

void TmtbDBEng::RestoreAfterFailure() {
  // The blob slots keep the values being posted, so that a corrected post can write them.
  try {
    int32_t back = Cur().RestoreCursor();
    current_record_ = back;
    if (back >= 0) ReadRecord(back, Buf(kCurrentBuf));
  } catch (...) {
    current_record_ = -1;
  }
}

void TmtbDBEng::PlaceAfterChange() {
  int32_t ordinal = Cur().Position();
  RecomputeRange();
  bof_ = eof_ = false;
  if (range_count_ == 0) return SetEmpty();
  if (InRange(ordinal))
    MoveToOrdinal(ordinal);
  else if (ordinal < first_ordinal_)
    MoveToOrdinal(first_ordinal_);
  else
    MoveToOrdinal(LastOrdinal());
}

int32_t TmtbDBEng::Insert() {
  if (!writable_) Fail(kMsgReadOnly);
  RequireIndexOrder();
  CheckFileSize();
  Cur().SaveCursor();
  try {
    if (FreeList().empty()) AppendFreeRecords();
    int32_t r = FreeList().front();
    uint8_t* image = Buf(kCurrentBuf);
    bool auto_inc = def_.auto_inc_field >= 0;
    if (auto_inc) {
      const FieldDef& f = def_.fields[size_t(def_.auto_inc_field)];
      image[def_.auto_inc_field] = 1;
      StoreI32(image + f.offset, header_.next_auto_inc);
    }
    for (int i = 0; i < IndexCount(); ++i) {
      if (SearchIndex(i, image).found) {
        last_error_ = kMsgDuplicateKey;
        throw EDuplicateKeyError(kMsgDuplicateKey);
      }
      indexes_.Index(i).Insert(r, image);
    }
    WriteBlobSlots(r, nullptr, image, true);
    WriteRecord(r, image);
    TakeFree(r);
    if (auto_inc) ++header_.next_auto_inc;
    Cur().SeekSearchPosition();
    current_record_ = r;
    PlaceAfterChange();
    WriteHeader();
    if (filtering_) {
      filter_list_.Set(r, TFilterList::kUnknown);
      Accepted(r, image);
      FilterCheckAfterChange();
    }
    return r;
  } catch (...) {
    RestoreAfterFailure();
    throw;
  }
}

void TmtbDBEng::ResetIndexesWith(int32_t r, const uint8_t* image) {
  for (int i = 0; i < IndexCount(); ++i) {
    indexes_.Index(i).Reset();
    SearchIndex(i, image);
    indexes_.Index(i).Insert(r, image);
  }
}

void TmtbDBEng::Update() {
  if (!writable_) Fail(kMsgReadOnly);
  RequireIndexOrder();
  if (current_record_ < 0) Fail(kMsgRangeEmpty);
  CheckFileSize();
  int32_t r = current_record_;
  uint8_t* image = Buf(kCurrentBuf);
  uint8_t* old = Buf(kOldBuf);
  Cur().SaveCursor();
  try {
    ReadRecord(r, old);
    int32_t live = RecordCount() - int32_t(FreeList().size());
    if (live == 1) {
      WriteBlobSlots(r, old, image, false);
      WriteRecord(r, image);
      ResetIndexesWith(r, image);
      SearchIndex(current_, image);
      Cur().SeekSearchPosition();
    } else {
      IndexSearchResult primary = SearchIndex(0, image);
      if (primary.found && primary.record != r) {
        last_error_ = kMsgDuplicateKey;
        throw EDuplicateKeyError(kMsgDuplicateKey);
      }
      std::vector<bool> changed(static_cast<size_t>(IndexCount()), false);
      for (int i = 0; i < IndexCount(); ++i)
        changed[size_t(i)] = CompareKeys(def_, i, old, image, true) != 0;
      for (int i = 0; i < IndexCount(); ++i) {
        if (!changed[size_t(i)]) continue;
        IndexSearchResult found = SearchIndex(i, old);
        if (!found.found || found.record != r) Fail(kMsgTableOperations);
        indexes_.Index(i).Delete();
      }
      WriteBlobSlots(r, old, image, false);
      WriteRecord(r, image);
      for (int i = 0; i < IndexCount(); ++i) {
        if (!changed[size_t(i)]) continue;
        if (SearchIndex(i, image).found) Fail(kMsgTableOperations);
        indexes_.Index(i).Insert(r, image);
      }
      int32_t back = changed[size_t(current_)] ? Cur().SeekSearchPosition() : Cur().RestoreCursor();
      if (back != r) Fail(kMsgTableCorrupted);
    }
    PlaceAfterChange();
    WriteHeader();
    if (filtering_) {
      filter_list_.Set(r, TFilterList::kUnknown);
      FilterCheckAfterChange();
    }
  } catch (...) {
    RestoreAfterFailure();
    throw;
  }
}

void TmtbDBEng::Delete() {
  if (!writable_) Fail(kMsgReadOnly);
  RequireIndexOrder();
  if (current_record_ < 0 || range_count_ == 0) Fail(kMsgRangeEmpty);
  CheckFileSize();
  int32_t r = current_record_;
  int32_t live = RecordCount() - int32_t(FreeList().size());
  if (live == 1) {
    TruncateData();
    indexes_.ResetAll();
    if (blob_) blob_->Reset();
    ResetBlobSlots();
    RecomputeRange();
    SetEmpty();
    WriteHeader();
    filter_list_.Clear();
    return;
  }
  uint8_t* old = Buf(kOldBuf);
  Cur().SaveCursor();
  try {
    ReadRecord(r, old);
    if (IsInFreeList(r)) Fail(kMsgTableOperations);
    for (int i = 0; i < IndexCount(); ++i) {
      IndexSearchResult found = SearchIndex(i, old);
      if (!found.found || found.record != r) Fail(kMsgTableOperations);
      indexes_.Index(i).Delete();
    }
    FreeBlobs(old);
    FreeRecord(r);
    TIndex& index = Cur();
    int32_t following = index.HasCursor() ? index.Position() : 0;
    RecomputeRange();
    current_record_ = -1;
    bof_ = eof_ = false;
    if (range_count_ == 0)
      SetEmpty();
    else if (following > 0 && InRange(following))
      MoveToOrdinal(following);
    else
      MoveToOrdinal(LastOrdinal());
    WriteHeader();
    if (filtering_) {
      filter_list_.Set(r, TFilterList::kUnknown);
      FilterCheckAfterChange();
    }
  } catch (...) {
    RestoreAfterFailure();
    throw;
  }
}

void TmtbDBEng::EmptyTable() {
  if (!writable_) Fail(kMsgReadOnly);
  Pins().Clear();
  TruncateData();
  indexes_.ResetAll();
  filter_list_.Clear();
  header_.next_auto_inc = 0;
  if (blob_) blob_->Reset();
  ResetBlobSlots();
  current_record_ = -1;
  SetCurrentIndex(0);
  WriteHeader();
}

// ---- blobs -----------------------------------------------------------------------------

void TmtbDBEng::ResetBlobSlots() {
  for (TBlob& slot : slots_) {
    slot.state = TBlob::kNotLoaded;
    slot.record = -1;
    slot.data.clear();
  }
}

TBlob* TmtbDBEng::LoadBlob(int field, int32_t record, const uint8_t* image) {
  for (TBlob& slot : slots_) {
    if (slot.field != field) continue;
    if (slot.state != TBlob::kNotLoaded && slot.record == record) return &slot;
    std::string data;
    if (image[field] == 1) {
      int32_t first = LoadI32(image + def_.fields[size_t(field)].offset);
      TBlobFile::BlockHeader head;
      try {
        data = blob_->ReadValue(first, &head);
      } catch (const EBlobError&) {
        BlobDamaged("the blob file does not hold the value of record " + std::to_string(record) + " field '" +
                    TrimBlanks(def_.fields[size_t(field)].name) + "'");
      }
      if (head.owner != record) {
        BlobDamaged("the blob file gives the value of record " + std::to_string(record) + " field '" +
                    TrimBlanks(def_.fields[size_t(field)].name) + "' to record " + std::to_string(head.owner));
      }
    }
    slot.data = std::move(data);
    slot.record = record;
    slot.state = TBlob::kLoaded;
    return &slot;
  }
  return nullptr;
}

bool TmtbDBEng::Refused(const std::string& path) {
  int error = errno;
  if (error != EACCES && error != EPERM && error != ENXIO) return false;
  last_error_ = path + ": " + OpenFailureText(error);
  return true;
}

void TmtbDBEng::BlobDamaged(const std::string& fault) const {
  throw EBlobError(TableDamageMessage(definition_name_, fault));
}

void TmtbDBEng::WriteBlobSlots(int32_t r, const uint8_t* stored, uint8_t* image, bool insert) {
  for (TBlob& slot : slots_) {
    int f = slot.field;
    uint8_t* ref = image + def_.fields[size_t(f)].offset;
    bool modified = slot.state == TBlob::kModified && (slot.record == r || (insert && slot.record < 0));
    if (!modified) {
      // A record keeps the chains it owns; a new record owns none until a value is written.
      image[f] = insert ? 0 : stored[f];
      StoreI32(ref, insert ? 0 : LoadI32(stored + def_.fields[size_t(f)].offset));
      continue;
    }
    bool had = !insert && stored[f] == 1;
    int32_t first = had ? LoadI32(stored + def_.fields[size_t(f)].offset) : 0;
    if (had && !slot.data.empty()) {
      if (blob_->Rewrite(first, slot.data) != first) throw EBlobError(kMsgBlobAccess);
    } else if (had) {
      blob_->Free(first);
      first = 0;
    } else if (!slot.data.empty()) {
      first = blob_->WriteNew(slot.data, r, f);
    }
    image[f] = first != 0 ? 1 : 0;
    StoreI32(ref, first);
    slot.state = TBlob::kLoaded;
    slot.record = r;
  }
}

void TmtbDBEng::FreeBlobs(const uint8_t* image) {
  for (TBlob& slot : slots_)
    if (image[slot.field] == 1) blob_->Free(LoadI32(image + def_.fields[size_t(slot.field)].offset));
}

void TmtbDBEng::UpdateBlobOwner(int32_t record, int32_t field, int32_t offset) {
  if (field < 0 || field >= FieldCount() || !IsBlobType(def_.fields[size_t(field)].type))
    throw EBlobError(kMsgBlobAccess);
  uint8_t* buf = Buf(kScratchBuf);
  ReadRecord(record, buf);
  buf[field] = 1;
  StoreI32(buf + def_.fields[size_t(field)].offset, offset);
  WriteRecord(record, buf);
}

// ---- data file compaction --------------------------------------------------------------

bool TmtbDBEng::CompactDataFile() {
  try {
    std::vector<int32_t> free;
    uint8_t* buf = Buf(kScratchBuf);
    for (int32_t r = 0; r < RecordCount(); ++r)
      if (!ReadRaw(r, buf) || buf[0] == kFreeMark) free.push_back(r);
    if (int32_t(free.size()) <= kSpareRecords) return false;
    int32_t live = RecordCount() - int32_t(free.size());
    if (live != indexes_.Index(0).Total()) return false;
    int32_t keep = live + kSpareRecords;
    size_t lowest = 0;
    uint8_t* moved = Buf(kOldBuf);
    for (int32_t r = keep; r < RecordCount(); ++r) {
      if (std::binary_search(free.begin(), free.end(), r)) continue;
      if (lowest >= free.size() || free[lowest] >= keep) return false;
      int32_t target = free[lowest++];
      ReadRecord(r, moved);
      for (int i = 0; i < IndexCount(); ++i) {
        IndexSearchResult found = SearchIndex(i, moved);
        if (!found.found || found.record != r) return false;
        indexes_.Index(i).Replace(target);
      }
      for (const TBlob& slot : slots_)
        if (moved[slot.field] == 1)
          blob_->SetOwner(LoadI32(moved + def_.fields[size_t(slot.field)].offset), target);
      WriteRecord(target, moved);
      WriteFreeRecord(r, -1);
    }
    std::vector<int32_t> rest(free.begin() + std::ptrdiff_t(lowest), free.end());
    rest.erase(std::remove_if(rest.begin(), rest.end(), [&](int32_t r) { return r >= keep; }),
               rest.end());
    if (rest.size() > size_t(kSpareRecords)) rest.resize(size_t(kSpareRecords));
    SetFreeList(rest);
    TruncateTo(keep);
    RewriteFreeChain();
    WriteHeader();
    return true;
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return false;
  }
}

// ---- locate ----------------------------------------------------------------------------

int TmtbDBEng::ChooseLocateIndex(const std::vector<int>& fields, bool case_insensitive,
                                 bool partial) const {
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
    int p = i + 1 == fields.size() ? partial : 0;
    if (CompareField(def_.fields[size_t(f)], f, key, rec, case_insensitive, p) != 0) return false;
  }
  return true;
}

bool TmtbDBEng::Locate(const std::vector<int>& fields, const uint8_t* key, bool move,
                       bool case_insensitive, int partial_length, int index, uint8_t* out) {
  if (range_count_ == 0 || fields.empty()) return false;
  for (int f : fields)
    if (f < 0 || f >= FieldCount()) return false;
  TIndex& cur = Cur();
  int32_t saved_ordinal = cur.HasCursor() ? cur.Position() : 0;
  int32_t saved_record = current_record_;
  bool saved_bof = bof_, saved_eof = eof_;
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
      int32_t r = indexes_.Index(index).SeekSearchPosition();
      if (r >= 0) {
        ReadRecord(r, rec);
        bool in_range = true;  // without a range every entry lies in it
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
    if (index >= 0) {
      SearchIndex(current_, rec);
      if (cur.SeekSearchPosition() != hit) Fail(kMsgTableCorrupted);
    }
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
  if (current_record_ < 0 && range_count_ > 0) First();
}

bool TmtbDBEng::Accepted(int32_t r, const uint8_t* image) {
  bool ok = true;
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

int32_t TmtbDBEng::EvaluateDataFile() {
  constexpr int32_t kRun = 256;
  size_t size = size_t(RecordSize());
  std::vector<uint8_t> run;
  int32_t judged = 0;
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
      filter_list_.Set(first + i, expression_(image) ? TFilterList::kAccepted : TFilterList::kRejected);
    }
  }
  return judged;
}

bool TmtbDBEng::FilteredWalk(int32_t from, int direction) {
  if (!InRange(from)) return false;
  TIndex& index = Cur();
  int32_t r = index.MoveToPosition(from);
  int32_t steps = 0;
  for (int32_t ordinal = from; InRange(ordinal); ordinal += direction) {
    if (++steps > RecordCount()) Fail(kMsgTableCorrupted);
    if (ordinal != from) r = direction > 0 ? index.Next() : index.Prior();
    if (r < 0) Fail(kMsgTableCorrupted);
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
  if (!found_) {
    Cur().MoveToPosition(ordinal);
    bof_ = true;
  }
}

void TmtbDBEng::FilterCheckAfterChange() {
  if (!filtering_ || current_record_ < 0) return;
  if (Accepted(current_record_, Buf(kCurrentBuf))) return;
  int32_t ordinal = Cur().Position();
  if (FilteredWalk(ordinal + 1, +1) || FilteredWalk(ordinal - 1, -1)) return;
  SetEmpty();
}

}  // namespace hintarium
