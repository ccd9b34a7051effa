/*
 * Presents one table file set as a navigable, editable dataset on top of an engine interface
 * (iface_). Each move or edit calls the engine and then Sync, which copies the engine's current
 * record into buffer_ and updates record_number_ and position_. The dataset's own bof_/eof_ flags
 * and state_ decide what a call may do next. Most calls first settle a pending edit through
 * CheckBrowseMode. Filters run as engine callbacks that evaluate one record image through
 * filter_image_. A master dataset drives the detail's range through MasterChanged.
 */
#include "mti/mini_table.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "data/field_names.h"
#include "data/text_codec.h"
#include "mti/blob_slot.h"
#include "mti/field_types.h"
#include "mti/random_file.h"
#include "mti/table_files.h"

namespace hintarium::mti {

namespace {

constexpr const char* kMsgExclusive = " cannot be opened for exclusive use.";
constexpr const char* kMsgMayBeCorrupted = " The table may be corrupted. Suggest rebuild";

}  // namespace

TMiniTable::TMiniTable() = default;

// Unsubscribes first so the master cannot notify a table that is being destroyed. Errors from
// Close are swallowed because a destructor must not throw.
TMiniTable::~TMiniTable() {
  if (master_) master_->Unsubscribe(&master_link_);
  try {
    Close();
  } catch (...) {
  }
}

// ---- properties ------------------------------------------------------------------------

void TMiniTable::SetTableName(const std::string& name) {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  if (name.size() > 255) throw EDatabaseError("Table name is longer than 255 characters");
  // A stored index name belongs to the old table, so switching tables clears it.
  if (name != table_name_) index_name_.clear();
  table_name_ = name;
}

void TMiniTable::SetReadOnly(bool read_only) {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  read_only_ = read_only;
}

std::string TMiniTable::IndexName() const {
  if (!Active()) return index_name_;
  // While open, the answer comes from the engine's current index, not from the stored name.
  return Engine().IndexInfo(Engine().CurrentIndex()).name;
}

void TMiniTable::SetIndexName(const std::string& name) {
  if (!Active()) {
    index_name_ = name;
    return;
  }
  CheckBrowseMode();
  // An empty name selects index 0. A pending edit is settled before the index changes, and the
  // cursor restarts at the first record.
  int index = name.empty() ? 0 : iface_->FindIndex(name);
  if (index < 0) throw EDatabaseError(name + " is not a valid index name");
  index_name_ = name;
  iface_->SetCurrentIndex(index);
  First();
}

std::vector<MiniIndexDef> TMiniTable::IndexDefs() const {
  std::vector<MiniIndexDef> defs;
  if (!Active()) return defs;
  for (int i = 0; i < Engine().IndexCount(); ++i) {
    const IndexDef& x = Engine().IndexInfo(i);
    defs.push_back(MiniIndexDef{x.name, Engine().IndexFieldNames(i),
                                (x.options & kIndexPrimary) != 0, x.Descending(),
                                x.CaseInsensitive()});
  }
  return defs;
}

// ---- open and close --------------------------------------------------------------------

void TMiniTable::Open() {
  if (Active()) return;
  // The definition file must be a regular file. When something exists under the table name but is
  // not one, the error says so instead of reporting the file as missing.
  if (!SystemFileIo().IsFile(TableFiles(table_name_).Definition())) {
    if (SystemFileIo().Exists(table_name_))
      throw EDatabaseError(table_name_ + " cannot be opened: not a regular file");
    throw EDatabaseError("File not found: " + table_name_);
  }
  // Design time takes precedence over read-only. Only kReadWrite makes the table writable.
  TableOpenMode mode = design_time_ ? TableOpenMode::kDesignTime
                       : read_only_ ? TableOpenMode::kReadOnly
                                    : TableOpenMode::kReadWrite;
  int rc = iface_->Open(table_name_, mode, retry_count_);
  if (rc == kOpenDefinitionLocked) throw EDatabaseError(table_name_ + kMsgExclusive);
  if (rc == kOpenRefused)
    throw EDatabaseError(table_name_ + " cannot be opened: " + Engine().LastError());
  // Any other negative code is treated as a possibly corrupted table, and the engine's
  // missing-file line is appended to the message.
  if (rc < 0)
    throw EDatabaseError(table_name_ + kMsgExclusive + " " + kMsgMayBeCorrupted +
                         Engine().MissingFileLine());
  writable_ = mode == TableOpenMode::kReadWrite;
  try {
    fields_.clear();
    for (int i = 0; i < iface_->FieldCount(); ++i)
      fields_.push_back(std::make_unique<TMiniField>(this, i, iface_->FieldInfo(i)));
    buffer_.assign(size_t(iface_->RecordSize()), 0);
    // The first callback serves expression filters. An evaluation error rejects the record, and
    // with no evaluator the record is accepted. The second serves the record event, where an error
    // accepts the record.
    iface_->SetFilterCallbacks(
        [this](const uint8_t* image) {
          // A parsed filter text is evaluated directly: this runs once per record of a pass.
          if (expr_.Active()) return RunFilter([this] { return expr_.Evaluate(); }, image, true);
          return RunFilter([this] { return !expression_filter_ || expression_filter_(*this); },
                           image, true);
        },
        [this](const uint8_t* image) {
          return RunFilter([this] { return !on_filter_record_ || on_filter_record_(*this); }, image,
                           false);
        });
    // An index name set while closed is validated only here, and an unknown name aborts the open.
    int index = index_name_.empty() ? 0 : iface_->FindIndex(index_name_);
    if (index < 0) throw EDatabaseError(index_name_ + " is not a valid index name");
    iface_->SetCurrentIndex(index);
    if (filtered_) PrepareFilter();
  } catch (...) {
    // On failure the engine is closed and the fields and expression are dropped, so the table
    // stays closed with its properties intact.
    try {
      iface_->Close();
    } catch (const std::exception&) {
      // The error that stopped the open is the one to report.
    }
    fields_.clear();
    expr_.Deactivate();
    throw;
  }
  cancel_record_ = -1;
  modified_ = false;
  state_ = DatasetState::Browse;
  // The filter is applied before First so the first record shown already passes it.
  if (filtered_) ApplyFilter();
  First();
  if (master_) MasterChanged();
  NotifyStateChanged();
  NotifyChanged();
}

void TMiniTable::Close() {
  if (!Active()) return;
  // Leaving Edit or Insert first means the buffer is discarded, not posted.
  state_ = DatasetState::Browse;  // an edit that was not posted is dropped
  std::exception_ptr failure;
  try {
    iface_->Close();
  } catch (...) {
    failure = std::current_exception();  // raised once the dataset is closed
  }
  // The parsed expression refers to the fields, so it is released before they are.
  expr_.Deactivate();  // its fields go with the table
  fields_.clear();
  buffer_.clear();
  record_number_ = cancel_record_ = -1;
  position_ = 0;
  bof_ = eof_ = true;
  state_ = DatasetState::Inactive;
  NotifyStateChanged();
  NotifyChanged();
  // The engine's close error is raised only after every member is reset, so the dataset is closed
  // even when this throws.
  if (failure) std::rethrow_exception(failure);
}

Field& TMiniTable::FieldAt(int index) {
  if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range");
  return *fields_[size_t(index)];
}

// ---- state helpers ---------------------------------------------------------------------

void TMiniTable::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TMiniTable::CheckBrowseMode() {
  CheckActive();
  // A pending change is posted and an unchanged edit is cancelled. Because Post can throw on a
  // required field, every caller of this can throw too.
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
    if (modified_)
      Post();
    else
      Cancel();
  }
}

bool TMiniTable::CanModify() const { return Active() && writable_ && !read_only_; }

void TMiniTable::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TMiniTable::SetState(DatasetState state) {
  if (state_ == state) return;
  state_ = state;
  NotifyStateChanged();
}

void TMiniTable::Sync() {
  TmtbDBEng& eng = iface_.Engine();
  // With no current record the buffer is zeroed, so every null flag reads as null, and
  // record_number_ becomes -1.
  if (eng.HasCurrent()) {
    iface_.GetRecord(buffer_.data());
    record_number_ = eng.CurrentRecordNumber();
    position_ = eng.Position();
  } else {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    record_number_ = -1;
    position_ = 0;
  }
}

const uint8_t* TMiniTable::ActiveImage() const {
  // During filter evaluation the record under test overrides the current buffer.
  if (filter_image_) return filter_image_;
  if (!Active()) return nullptr;
  // Browse with no current record yields no image, so fields read as null. Edit and Insert always
  // expose buffer_.
  if (state_ == DatasetState::Browse && record_number_ < 0) return nullptr;
  return buffer_.data();
}

uint8_t* TMiniTable::EditImage() { return buffer_.data(); }

TBlob* TMiniTable::BlobSlot(const TMiniField& field) {
  // A record being inserted has no number yet, so the engine gets -1 for it.
  int32_t record = state_ == DatasetState::Insert ? -1 : record_number_;
  if (state_ == DatasetState::Browse && record < 0) return nullptr;
  return iface_->LoadBlob(field.Number(), record, buffer_.data());
}

// The contract has no per-field notification: observers hear of the change when it is posted.
void TMiniTable::FieldChanged() { modified_ = true; }

// ---- navigation ------------------------------------------------------------------------

void TMiniTable::First() {
  CheckBrowseMode();
  iface_->First();
  Sync();
  // bof_ is always set here. eof_ is also set when the table or range is empty.
  bof_ = true;
  eof_ = !iface_->HasCurrent();
  NotifyScrolled();
}

void TMiniTable::Last() {
  CheckBrowseMode();
  iface_->Last();
  Sync();
  eof_ = true;
  // eof_ is always set here. bof_ is also set when there is no record.
  bof_ = !iface_->HasCurrent();
  NotifyScrolled();
}

void TMiniTable::Next() {
  CheckBrowseMode();
  if (eof_) return;
  int32_t before = iface_->CurrentRecordNumber();
  iface_->Next();
  // The end is detected by the engine leaving its record, reporting its end, or staying on the
  // same record number. No scroll notification is sent in that case.
  if (!iface_->HasCurrent() || iface_->AtEnd() || iface_->CurrentRecordNumber() == before) {
    eof_ = true;
    Sync();
    return;
  }
  bof_ = false;
  Sync();
  NotifyScrolled();
}

void TMiniTable::Prior() {
  CheckBrowseMode();
  if (bof_) return;
  int32_t before = iface_->CurrentRecordNumber();
  iface_->Prior();
  // Mirrors Next: the beginning, or no movement, sets bof_ without notifying.
  if (!iface_->HasCurrent() || iface_->AtBeginning() || iface_->CurrentRecordNumber() == before) {
    bof_ = true;
    Sync();
    return;
  }
  eof_ = false;
  Sync();
  NotifyScrolled();
}

int TMiniTable::RecordCount() {
  CheckActive();
  return iface_->RecordCountInRange();
}

int TMiniTable::RecNo() {
  // Reports 0 while inserting or with no current record. Otherwise it gives the engine's position
  // as last synced.
  if (!Active() || state_ == DatasetState::Insert || record_number_ < 0) return 0;
  return position_;
}

void TMiniTable::SetRecNo(int rec_no) {
  CheckBrowseMode();
  if (record_number_ < 0 || rec_no == position_) return;
  // Moves relatively, so position 3 with rec_no 7 becomes MoveBy(4). Nothing moves when there is
  // no current record.
  iface_->MoveBy(rec_no - position_);
  Sync();
  bof_ = eof_ = false;
  NotifyScrolled();
}

bool TMiniTable::BookmarkValid(Bookmark bookmark) {
  return Active() && bookmark >= 0 && iface_->RecordExists(bookmark);
}

int TMiniTable::CompareBookmarks(Bookmark a, Bookmark b) const {
  // Bookmarks give equality only, with no order: (5,5) gives 0, (3,7) gives 1, and (-1,-1) gives
  // 1.
  return (a >= 0 && a == b) ? 0 : 1;
}

void TMiniTable::GotoBookmark(Bookmark bookmark) {
  CheckBrowseMode();
  if (bookmark < 0 || !iface_->GoToRecord(bookmark))
    throw EDatabaseError("The bookmarked record is unavailable or deleted");
  Sync();
  bof_ = eof_ = false;
  NotifyScrolled();
}

// ---- editing ---------------------------------------------------------------------------

void TMiniTable::ApplyDefaults() {
  for (const auto& field : fields_) {
    const FieldDef& def = field->Def();
    if (!def.has_default || IsBlobType(def.type)) continue;
    try {
      TextToFieldValue(def, field->Number(), def.default_text, buffer_.data());
    } catch (const std::exception&) {
      // A default that does not convert leaves the field empty.
    }
  }
}

void TMiniTable::Edit() {
  CheckActive();
  // A second Edit while editing is refused. Edit during Insert is a no-op, and Edit with no
  // current record starts an append.
  if (state_ == DatasetState::Edit) throw EDatabaseError("That record is already locked");
  if (state_ == DatasetState::Insert) return;
  CheckCanModify();
  if (record_number_ < 0) return Append();
  // cancel_record_ remembers the record being edited.
  cancel_record_ = record_number_;
  iface_->SaveOldValues();
  modified_ = false;
  SetState(DatasetState::Edit);
}

void TMiniTable::Append() {
  CheckActive();
  CheckCanModify();
  // Settling the pending edit comes after the permission checks, so a refused Append does not post
  // anything.
  CheckBrowseMode();
  cancel_record_ = record_number_;
  iface_->InitRecord();
  // The new record starts all null, then takes defaults. For a detail table, master values then
  // override those defaults in the index fields.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  ApplyDefaults();
  if (master_ && master_->Active()) {
    // A new detail record takes the master's values in the current index's fields.
    std::vector<std::string> values = MasterValues();
    // MasterValues throws when there are more names than index fields, so index.fields[i] exists
    // for every value.
    const IndexDef& index = iface_->IndexInfo(iface_->CurrentIndex());
    for (size_t i = 0; i < values.size(); ++i) {
      const FieldDef& def = iface_->FieldInfo(index.fields[i]);
      if (!IsBlobType(def.type)) TextToFieldValue(def, index.fields[i], values[i], buffer_.data());
    }
  }
  // A -1 position marks a record that is not yet in the table.
  position_ = -1;
  modified_ = false;
  SetState(DatasetState::Insert);
  bof_ = eof_ = false;
}

void TMiniTable::Post() {
  CheckActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  for (const auto& field : fields_) {
    const FieldDef& def = field->Def();
    // A field is required only if it is also writable and not a blob. A null flag other than 1
    // blocks the post, so required field 2 with buffer_[2] == 0 throws before anything is written.
    if (field->Required() && !field->ReadOnly() && !IsBlobType(def.type) &&
        buffer_[size_t(field->Number())] != 1)
      throw EDatabaseError("Field '" + field->Name() + "' must have a value");
  }
  iface_.PutRecord(buffer_.data());
  if (state_ == DatasetState::Edit)
    iface_->Update();
  else
    iface_->Insert();
  // After the update or insert, the engine's current record is read back into the buffer.
  Sync();
  modified_ = false;
  bof_ = eof_ = !iface_->HasCurrent();
  SetState(DatasetState::Browse);
  NotifyChanged();
}

void TMiniTable::Cancel() {
  CheckActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  // The engine rereads its current record, and Sync replaces the edited buffer with it.
  iface_->Reread();
  Sync();
  modified_ = false;
  bof_ = eof_ = !iface_->HasCurrent();
  SetState(DatasetState::Browse);
  NotifyScrolled();
}

void TMiniTable::Delete() {
  CheckActive();
  // Deleting during Insert only discards the new record. During Edit the changes are cancelled and
  // the stored record is deleted.
  if (state_ == DatasetState::Insert) return Cancel();
  if (state_ == DatasetState::Edit) Cancel();
  CheckCanModify();
  if (record_number_ < 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  try {
    iface_->Delete();
  } catch (const std::exception& e) {
    // The buffer is resynced to wherever the engine stands before the engine error is rethrown
    // with the same message.
    Sync();
    throw EDatabaseError(e.what());
  }
  Sync();
  bof_ = eof_ = !iface_->HasCurrent();
  NotifyChanged();
}

void TMiniTable::EmptyTable() {
  CheckBrowseMode();
  CheckCanModify();
  iface_->EmptyTable();
  First();
  NotifyChanged();
}

// ---- ranges ----------------------------------------------------------------------------

void TMiniTable::SetRange(const std::vector<std::string>& low,
                          const std::vector<std::string>& high) {
  CheckBrowseMode();
  // Keeps at most kMaxKeyFields texts, each cut to 255 characters, so a 300-character bound
  // becomes its first 255.
  auto cut = [](std::vector<std::string> texts) {
    if (texts.size() > size_t(kMaxKeyFields)) texts.resize(size_t(kMaxKeyFields));
    for (std::string& t : texts)
      if (t.size() > 255) t.resize(255);
    return texts;
  };
  iface_->SetRange(cut(low), cut(high));
  First();
}

void TMiniTable::CancelRange() {
  CheckBrowseMode();
  iface_->CancelRange();
  First();
}

// ---- locate and lookup -----------------------------------------------------------------

std::vector<TMiniField*> TMiniTable::KeyFields(const std::string& key_fields) {
  std::vector<TMiniField*> fields;
  for (const std::string& name : SplitFieldNames(key_fields))
    fields.push_back(static_cast<TMiniField*>(&FieldByName(name)));
  return fields;
}

bool TMiniTable::Search(const std::string& key_fields, const std::vector<Value>& values,
                        unsigned options, bool move, std::vector<uint8_t>* found) {
  CheckBrowseMode();
  std::vector<TMiniField*> fields = KeyFields(key_fields);
  if (fields.empty()) return false;
  // The key is a full record image with eight extra zero bytes, the same size as the found buffer.
  // Key fields without a given value are stored as null.
  std::vector<uint8_t> key(buffer_.size() + 7, 0);
  std::vector<int> numbers;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Blob fields cannot be keys, so the search simply reports no match.
    if (IsBlobType(fields[i]->Def().type)) return false;
    // StoreInto applies range and finiteness checks, so an out-of-range search value throws
    // instead of failing to match.
    fields[i]->StoreInto(key.data(), i < values.size() ? values[i] : Value());
    numbers.push_back(fields[i]->Number());
  }
  int partial = 0;
  // A partial match applies only when the last key field is a string with a given value; its
  // length sets the prefix size, so "Ab" gives 2.
  if ((options & kLocatePartialKey) && fields.back()->Def().type == 'S' &&
      values.size() >= fields.size())
    partial = int(values[fields.size() - 1].AsText().size());
  bool case_insensitive = (options & kLocateCaseInsensitive) != 0;
  int index = iface_->ChooseLocateIndex(numbers, case_insensitive, partial > 0);
  found->assign(buffer_.size() + 7, 0);
  return iface_->Locate(numbers, key.data(), move, case_insensitive, partial, index, found->data());
}

bool TMiniTable::Locate(const std::string& key_fields, const std::vector<Value>& values,
                        unsigned options) {
  std::vector<uint8_t> found;
  // With move set, a match leaves the engine on the found record, and Sync makes it current here
  // too.
  if (!Search(key_fields, values, options, true, &found)) return false;
  Sync();
  bof_ = eof_ = false;
  NotifyScrolled();
  return true;
}

std::vector<Value> TMiniTable::Lookup(const std::string& key_fields,
                                      const std::vector<Value>& values,
                                      const std::string& result_fields) {
  std::vector<uint8_t> found;
  // Result names are resolved before the search, so an unknown name fails even when nothing would
  // match.
  std::vector<TMiniField*> results = KeyFields(result_fields);
  // With move false the cursor stays where it is, and the values come from the matched image. A
  // missing match gives an empty vector.
  if (!Search(key_fields, values, 0, false, &found)) return {};
  std::vector<Value> out;
  for (TMiniField* field : results) {
    if (IsBlobType(field->Def().type))
      throw EDatabaseError("Unable to access blob fields in filter mode");
    out.push_back(field->ValueIn(found.data()));
  }
  return out;
}

// ---- filters ---------------------------------------------------------------------------

template <typename Evaluate>
bool TMiniTable::RunFilter(Evaluate evaluate, const uint8_t* image, bool rejected_on_error) {
  // The previous image is saved and restored, so nested evaluations keep the outer record visible
  // afterwards.
  const uint8_t* saved = filter_image_;
  filter_image_ = image;
  // An error leaves this default in place: rejected for expression filters, accepted for the
  // event.
  bool accepted = !rejected_on_error;
  try {
    accepted = evaluate();
  } catch (const std::exception& e) {
    if (filter_error_) filter_error_(e.what());
  }
  filter_image_ = saved;
  return accepted;
}

void TMiniTable::ApplyFilter() {
  TmtbDBEng& eng = iface_.Engine();
  bool expression = filtered_ && HasExpression();
  bool event = filtered_ && bool(on_filter_record_);
  // The engine learns which of the two callbacks to run. Filtering is switched off and turned back
  // on only when at least one kind applies.
  eng.SetFilterActive(expression, event);
  eng.SetFiltering(false);
  if (expression || event) eng.SetFiltering(true);
}

void TMiniTable::SetOnFilterRecord(RecordFilterHandler handler) {
  on_filter_record_ = std::move(handler);
  // A new handler takes effect at once only while the table is open and filtered. The cursor then
  // restarts at the first record.
  if (Active() && filtered_) {
    CheckBrowseMode();
    ApplyFilter();
    First();
  }
}

void TMiniTable::SetExpressionFilter(RecordFilterHandler evaluator) {
  expression_filter_ = std::move(evaluator);
  if (Active() && filtered_) {
    CheckBrowseMode();
    ApplyFilter();
    First();
  }
}

void TMiniTable::SetFiltered(bool filtered) {
  if (filtered == filtered_) return;
  if (!Active()) {
    filtered_ = filtered;
    return;
  }
  CheckBrowseMode();
  // The expression is parsed before filtered_ changes, so a parse error leaves the table
  // unfiltered.
  if (filtered) PrepareFilter();
  filtered_ = filtered;
  ApplyFilter();
  First();
}

void TMiniTable::PrepareFilter() { expr_.Activate(filter_text_, filter_options_); }

void TMiniTable::SetFilter(const std::string& text) {
  std::string previous = filter_text_;
  filter_text_ = text;
  if (!Active() || !filtered_) return;
  CheckBrowseMode();
  try {
    PrepareFilter();
  } catch (...) {
    // On a parse error the previous text is restored and parsed again, so the dataset keeps a
    // working filter before the error propagates.
    filter_text_ = previous;
    PrepareFilter();  // the previous text was parsed before
    throw;
  }
  ApplyFilter();
  First();
}

void TMiniTable::SetFilterOptions(unsigned options) {
  unsigned previous = filter_options_;
  filter_options_ = options;
  if (!Active() || !filtered_) return;
  CheckBrowseMode();
  try {
    PrepareFilter();
  } catch (...) {
    filter_options_ = previous;
    PrepareFilter();
    throw;
  }
  ApplyFilter();
  First();
}

// With the engine's filter off, it is switched on for this one move and off again; the engine
// then stands on the record reached with its beginning and end flags cleared.
bool TMiniTable::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  TmtbDBEng& eng = iface_.Engine();
  bool temporary = !eng.Filtering();
  // When the dataset is not filtered the expression may not be parsed yet, so it is prepared for
  // this search.
  if (temporary && !filtered_) PrepareFilter();
  bool expression = HasExpression(), event = bool(on_filter_record_);
  if (temporary && (expression || event)) {
    eng.SetFilterActive(expression, event);
    eng.SetFiltering(true);
  }
  int32_t before = eng.CurrentRecordNumber();
  bool found = false;
  auto end_temporary = [&] {
    if (!temporary) return;
    if (eng.Filtering()) eng.SetFiltering(false);
    if (eng.HasCurrent()) eng.GoToRecord(eng.CurrentRecordNumber());
  };
  try {
    if (restart)
      forward ? eng.First() : eng.Last();
    else
      forward ? eng.Next() : eng.Prior();
    // With the filter on, the engine's Found decides. Otherwise any record counts on restart, and
    // on a step only a record different from the starting one counts.
    found = eng.Filtering() ? eng.Found()
                            : eng.HasCurrent() && (restart || eng.CurrentRecordNumber() != before);
  } catch (...) {
    // Temporary filtering is undone and the buffer resynced on both the error path and the normal
    // path.
    end_temporary();
    Sync();
    throw;
  }
  end_temporary();
  Sync();
  if (found) {
    bof_ = eof_ = false;
  } else if (!iface_->HasCurrent()) {
    bof_ = eof_ = true;
  }
  if (found || record_number_ != before) NotifyScrolled();
  return found;
}

}  // namespace hintarium::mti

namespace hintarium::mti {

// ---- master-detail ---------------------------------------------------------------------

void TMiniTable::SetMasterSource(Dataset* master, const std::string& master_fields) {
  // Walks the master chain through TMiniTable masters. If B is A's master and A becomes B's
  // master, the walk from A reaches B and throws. A master of another dataset type ends the walk.
  for (Dataset* d = master; d;) {
    if (d == this) throw EDatabaseError("Circular datalinks are not allowed");
    auto* mini = dynamic_cast<TMiniTable*>(d);
    d = mini ? mini->master_ : nullptr;
  }
  if (master_) master_->Unsubscribe(&master_link_);
  master_ = master;
  master_fields_ = master_fields;
  master_link_.detail = this;
  if (master_) master_->Subscribe(&master_link_);
  if (Active()) {
    // An open detail immediately takes the new master's range. Removing the master drops the
    // range.
    if (master_)
      MasterChanged();
    else
      CancelRange();
  }
}

std::vector<std::string> TMiniTable::MasterValues() {
  std::vector<std::string> names = SplitFieldNames(master_fields_);
  const IndexDef& index = iface_->IndexInfo(iface_->CurrentIndex());
  std::vector<std::string> values;
  // The i-th master field name supplies the value for the i-th field of the current index, and
  // values are taken as strings.
  for (size_t i = 0; i < names.size(); ++i) {
    if (i >= index.fields.size())
      throw EDatabaseError("Master-detail error." + names[i] +
                           " is not a valid index field for this index");
    values.push_back(master_->FieldByName(names[i]).AsString());
  }
  return values;
}

void TMiniTable::MasterChanged() {
  // Runs only in Browse, so a master scroll never disturbs an edit in progress.
  if (!Active() || state_ != DatasetState::Browse) return;
  if (!master_ || !master_->Active()) {
    CancelRange();
    return;
  }
  std::vector<std::string> values = MasterValues();
  // Low and high bounds are equal, so only records whose index fields match the master's values
  // stay visible.
  SetRange(values, values);
}

}  // namespace hintarium::mti
