/*
 * Runs a table: it opens the definition, data file, indexes and an optional blob file, moves
 * through records in the current index within a range or a filter, and inserts, updates and
 * deletes records while keeping indexes, free records and blob chains in step. Open delegates to
 * OpenSteps; on a negative result it closes everything and notes which file is missing. Each
 * change saves the index cursor first and, on failure, restores it through RestoreAfterFailure
 * before rethrowing. Close writes the free list and header, then CloseFiles closes the blob file,
 * whose compaction rewrites record references through UpdateBlobOwner.
 */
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

namespace hintarium::mti {

namespace {

constexpr const char* kMsgReadOnly = "Cannot modify a read-only dataset";
// A writable open that finds more free records than this compacts the data file.
constexpr int32_t kCompactThreshold = 20;
// Compaction keeps this many free records after the live ones.
constexpr int32_t kSpareRecords = 10;

// Describes each field's offset, width and kind for the data file, which treats string and blob
// references differently from other fields.
RecordShape ShapeOf(const TableDefinition& def, const std::string& table) {
  RecordShape shape;
  shape.table = table;
  for (const FieldDef& f : def.fields) {
    // Without a blob file a memo field holds no data, so its reference is not looked at.
    RecordShape::Kind kind = f.type == 'S'                             ? RecordShape::kString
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
    // Close can throw when write-back fails; a destructor must not, so the failure is dropped
    // here.
    Close();
  } catch (const std::exception&) {
    // A table closed by its owner reports the failure; one dropped unclosed cannot.
  }
}

void TmtbDBEng::Fail(const std::string& message) {
  // Kept so callers can read the message after catching the exception.
  last_error_ = message;
  throw EMiniTbDBError(message);
}

// ---- open and close ----------------------------------------------------------------------

int TmtbDBEng::Open(const std::string& definition_name, TableOpenMode mode, int retries) {
  // Reopening first resets every piece of state left by a previous table through Close and
  // CloseFiles.
  Close();
  missing_file_line_.clear();
  int rc = kOpenOk;
  try {
    rc = OpenSteps(definition_name, mode, retries);
  } catch (const Exception& e) {  // a name two files answer to
    last_error_ = e.what();
    rc = kOpenDataFileMissing;
  }
  // On failure every file opened so far is closed again. The missing-file text is looked for only
  // when the result is below kOpenDefinitionBad, and it is prefixed with a line break so it can
  // follow another message.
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
  // errno is cleared before each open so that Refused judges only the error of that open.
  errno = 0;
  if (!OpenDataFile(files_->Data(), def_.record_size, writable_, ShapeOf(def_, definition_name),
                    *io_))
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
      // One slot is made for each blob-type field, and only when a blob file exists; LoadBlob and
      // WriteBlobSlots find slots by field number.
      for (int f = 0; f < FieldCount(); ++f)
        if (IsBlobType(def_.fields[size_t(f)].type))
          slots_.push_back(TBlob{f, -1, TBlob::kNotLoaded, {}});
    }
    header_ = indexes_.Index(0).ReadTableHeader();
    // The free chain is rebuilt from the first free record and the count held in the table header,
    // which index 0 stores.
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

// Walks each index from First over at most Total entries, reading each record and requiring every
// key to compare no greater than the next one. A record that cannot be read ends that index's walk
// without marking it out of order.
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
        // After the swap, `previous` holds the key just read and is compared against the next
        // record.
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

// The full order walk runs at most once per open, before the first change.
void TmtbDBEng::RequireIndexOrder() {
  if (index_order_checked_) return;
  if (!IndexPagesInOrder()) Fail(kMsgIndexCorrupted);
  index_order_checked_ = true;
}

void TmtbDBEng::Close() {
  std::string failure;
  std::string table = definition_name_;
  // Only a table that is both open and writable writes its free list and header back.
  if (open_ && writable_) {
    try {
      SortFreeList();
      WriteHeader();
      RewriteFreeChain();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  // Files are closed even after a failed write-back; the first failure found is the one reported.
  std::string files_failure = CloseFiles();
  if (failure.empty()) failure = files_failure;
  if (failure.empty()) return;
  last_error_ = failure;
  throw EMiniTbDBError("The changes to table " + table +
                       " could not all be written when it was closed (" + failure +
                       "); the table may be damaged.");
}

// Failures count only for writable tables. The blob file is closed before the data file because
// its compaction calls UpdateBlobOwner, which reads and writes records. Every cursor, range and
// filter field is reset at the end.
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
  // Free count and first free record come from the in-memory list; each header write also
  // increments the change counter.
  header_.free_count = int32_t(FreeList().size());
  header_.first_free = FreeList().empty() ? -1 : FreeList().front();
  ++header_.change_counter;
  indexes_.Index(0).WriteTableHeader(header_);
}

// ---- definition ------------------------------------------------------------------------

const FieldDef& TmtbDBEng::FieldInfo(int field) const {
  if (field < 0 || field >= FieldCount()) {
    std::string message = std::string(kMsgFieldOutOfRange) + " " + std::to_string(field);
    // A const method still records the error, so last_error_ is reached through const_cast.
    const_cast<TmtbDBEng*>(this)->last_error_ = message;
    throw EMiniTbDBError(message);
  }
  return def_.fields[size_t(field)];
}

// The return value says whether the attribute is set. For kRequired the text is "True" or empty;
// for the others it is the stored text.
bool TmtbDBEng::FieldAttribute(int field, Attribute which, std::string* text) const {
  const FieldDef& f = FieldInfo(field);
  switch (which) {
    case Attribute::kRequired:
      *text = f.required ? "True" : "";
      return f.required;
    case Attribute::kDefault:
      *text = f.default_text;
      return f.has_default;
    case Attribute::kMinimum:
      *text = f.min_text;
      return f.has_min;
    case Attribute::kMaximum:
      *text = f.max_text;
      return f.has_max;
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
  // Field names are joined with ";", for example "Name;City".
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
  // Clearing the slots makes the blob values load again for the record that was reread.
  ResetBlobSlots();
  if (current_record_ >= 0) ReadRecord(current_record_, Buf(kCurrentBuf));
}

void TmtbDBEng::SaveOldValues() {
  std::memcpy(Buf(kOldBuf), Buf(kCurrentBuf), size_t(RecordSize()));
}

// ---- navigation ------------------------------------------------------------------------

void TmtbDBEng::First() {
  if (filtering_) return FilteredFirst();
  if (range_count_ == 0) return SetEmpty();
  // The cursor moves to the range's first ordinal; an empty range instead takes the empty state.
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
  // At the range's last ordinal, Next only sets eof_ and leaves the cursor where it is.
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
  // Positions are 1-based within the range: first_ordinal_ 5 and a cursor ordinal of 7 give 3. The
  // const_cast is needed because Current is not const.
  return const_cast<TMiniTableIndex&>(indexes_).Current().Position() - first_ordinal_ + 1;
}

int32_t TmtbDBEng::MoveBy(int32_t n) {
  int32_t moved = 0;
  while (moved != n) {
    int32_t before = current_record_;
    if (n > 0)
      Next();
    else
      Prior();
    // A step that leaves the record unchanged means the range edge was reached. For n 5 with only
    // 3 records ahead, the result is 3.
    if (current_record_ == before || current_record_ < 0) break;
    moved += n > 0 ? 1 : -1;
  }
  return moved;
}

// Without a filter this is just range_count_. With one, the filter list's accepted count is used
// when there is no range and every range entry was judged; otherwise the range is walked through
// the current index.
int32_t TmtbDBEng::RecordCountInRange() {
  if (!filtering_) return range_count_;
  if (range_count_ == 0) return 0;
  CheckFileSize();
  bool cached = ExpressionOnly();
  // Without a range every live record is one index entry: when they are all judged, the
  // accepted ones are the count.
  if (cached && !range_active_ && EvaluateDataFile() == range_count_)
    return filter_list_.AcceptedCount();
  TIndex& index = Cur();
  // Position 0 stands for no cursor, so nothing is restored afterwards.
  int32_t saved = index.HasCursor() ? index.Position() : 0;
  int32_t count = 0;
  int32_t r = index.MoveToPosition(first_ordinal_);
  for (int32_t i = 0; i < range_count_; ++i) {
    if (i > 0) r = index.Next();
    // States already cached are counted without rereading the record; unknown ones are read into
    // walk_buf_ and judged.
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
  // The record must be found again by its own key in the current index with the same record
  // number, lie within the range and pass any filter. Otherwise the cursor returns to where it was
  // and the result is false.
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
    // The cursor saved before the change is restored and its record reread. If that fails too, the
    // table is left with no current record.
    int32_t back = Cur().RestoreCursor();
    current_record_ = back;
    if (back >= 0) ReadRecord(back, Buf(kCurrentBuf));
  } catch (...) {
    current_record_ = -1;
  }
}

void TmtbDBEng::PlaceAfterChange() {
  // The cursor keeps its ordinal when the recomputed range still holds it; otherwise it moves to
  // the range's first or last ordinal, whichever side it fell past.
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
    // With no free record left, more are appended, and the front of the free list becomes the new
    // record.
    if (FreeList().empty()) AppendFreeRecords();
    int32_t r = FreeList().front();
    uint8_t* image = Buf(kCurrentBuf);
    bool auto_inc = def_.auto_inc_field >= 0;
    if (auto_inc) {
      const FieldDef& f = def_.fields[size_t(def_.auto_inc_field)];
      // The byte at the field's own number marks the field as holding a value, the same flag byte
      // the blob fields use.
      image[def_.auto_inc_field] = 1;
      StoreI32(image + f.offset, header_.next_auto_inc);
    }
    for (int i = 0; i < IndexCount(); ++i) {
      // Each index is searched for the key before the record is inserted into it; SearchIndex also
      // positions the index for that Insert.
      if (SearchIndex(i, image).found) {
        last_error_ = kMsgDuplicateKey;
        throw EDuplicateKeyError(kMsgDuplicateKey);
      }
      indexes_.Index(i).Insert(r, image);
    }
    // Blob values are written before the record, so that the record stores the references of its
    // new chains.
    WriteBlobSlots(r, nullptr, image, true);
    WriteRecord(r, image);
    TakeFree(r);
    if (auto_inc) ++header_.next_auto_inc;
    // The current index's cursor is moved to the new entry, so that PlaceAfterChange starts from
    // it.
    Cur().SeekSearchPosition();
    current_record_ = r;
    PlaceAfterChange();
    WriteHeader();
    if (filtering_) {
      // The new record's filter state is cleared and judged afresh.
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

// Each index is emptied and rebuilt with the single entry; the search positions the index for
// Insert.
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
    // With one live record, the indexes are rebuilt around it instead of being changed through
    // delete and insert.
    if (live == 1) {
      WriteBlobSlots(r, old, image, false);
      WriteRecord(r, image);
      ResetIndexesWith(r, image);
      SearchIndex(current_, image);
      Cur().SeekSearchPosition();
    } else {
      // Only index 0 is checked for another record with the same key before any index changes.
      IndexSearchResult primary = SearchIndex(0, image);
      if (primary.found && primary.record != r) {
        last_error_ = kMsgDuplicateKey;
        throw EDuplicateKeyError(kMsgDuplicateKey);
      }
      // Only indexes whose key changed are touched: the old entry is deleted before the record is
      // written, and the new entry is inserted after it.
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
      // When the current index's key changed, the cursor follows the new entry; otherwise the
      // saved cursor is restored. In both cases it must land on r.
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
  // Deleting the last live record empties the table: the data file is truncated, the indexes and
  // blob file are reset, and the filter states are cleared.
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
    // A record that is already free cannot be deleted again; finding one means the table
    // operations broke.
    if (IsInFreeList(r)) Fail(kMsgTableOperations);
    for (int i = 0; i < IndexCount(); ++i) {
      IndexSearchResult found = SearchIndex(i, old);
      if (!found.found || found.record != r) Fail(kMsgTableOperations);
      indexes_.Index(i).Delete();
    }
    FreeBlobs(old);
    FreeRecord(r);
    TIndex& index = Cur();
    // After the index entry is deleted, the cursor's position names the entry that followed. It is
    // kept when it is still in range; otherwise the last ordinal is used.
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
  // Unlike deleting the last record, emptying the table restarts the auto-increment counter at 0
  // and clears the pins.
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

// Returns the slot for `field`, or nullptr when the field has no slot. A slot already loaded for
// this record is reused. Otherwise the chain is read when the flag byte is 1, or the value is left
// empty when it is 0, and the chain's owner must match the record.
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
        BlobDamaged("the blob file does not hold the value of record " + std::to_string(record) +
                    " field '" + TrimBlanks(def_.fields[size_t(field)].name) + "'");
      }
      // BlobDamaged throws, so this check runs only after a successful read.
      if (head.owner != record) {
        BlobDamaged("the blob file gives the value of record " + std::to_string(record) +
                    " field '" + TrimBlanks(def_.fields[size_t(field)].name) + "' to record " +
                    std::to_string(head.owner));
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
  // Only permission-like errno values count as a refusal and set the error text; any other failure
  // is reported as a missing or damaged file.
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
    // A slot modified for record -1 belongs to the record being inserted, and only during Insert.
    bool modified =
        slot.state == TBlob::kModified && (slot.record == r || (insert && slot.record < 0));
    if (!modified) {
      // A record keeps the chains it owns; a new record owns none until a value is written.
      image[f] = insert ? 0 : stored[f];
      StoreI32(ref, insert ? 0 : LoadI32(stored + def_.fields[size_t(f)].offset));
      continue;
    }
    bool had = !insert && stored[f] == 1;
    int32_t first = had ? LoadI32(stored + def_.fields[size_t(f)].offset) : 0;
    // An existing chain with a new non-empty value is rewritten in place and keeps its first
    // block. An emptied value frees the chain, and a new value gets a fresh chain.
    if (had && !slot.data.empty()) {
      if (blob_->Rewrite(first, slot.data) != first) throw EBlobError(kMsgBlobAccess);
    } else if (had) {
      blob_->Free(first);
      first = 0;
    } else if (!slot.data.empty()) {
      first = blob_->WriteNew(slot.data, r, f);
    }
    // Offset 0 is the blob file's header block and never starts a chain, so 0 stands for no value
    // here.
    image[f] = first != 0 ? 1 : 0;
    StoreI32(ref, first);
    slot.state = TBlob::kLoaded;
    slot.record = r;
  }
}

void TmtbDBEng::FreeBlobs(const uint8_t* image) {
  for (TBlob& slot : slots_)
    if (image[slot.field] == 1)
      blob_->Free(LoadI32(image + def_.fields[size_t(slot.field)].offset));
}

// Called during blob compaction when a chain moves. It works in the scratch buffer, so the current
// and old record buffers stay untouched.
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
      // Record numbers come out of the scan in ascending order, so `free` is sorted and can be
      // binary-searched.
      if (std::binary_search(free.begin(), free.end(), r)) continue;
      if (lowest >= free.size() || free[lowest] >= keep) return false;
      int32_t target = free[lowest++];
      ReadRecord(r, moved);
      for (int i = 0; i < IndexCount(); ++i) {
        IndexSearchResult found = SearchIndex(i, moved);
        if (!found.found || found.record != r) return false;
        // Replace points the entry just found at the target record, keeping its place in the
        // index.
        indexes_.Index(i).Replace(target);
      }
      for (const TBlob& slot : slots_)
        if (moved[slot.field] == 1)
          blob_->SetOwner(LoadI32(moved + def_.fields[size_t(slot.field)].offset), target);
      WriteRecord(target, moved);
      // The old position is marked free; it lies beyond the truncation point in any case.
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

}  // namespace hintarium::mti
