/*
 * Implements a dataset cursor over one table held by a shared table manager. Open connects session
 * and database, gets the table's manager and connects to it, then builds field and index
 * definitions, picks the index, parses the filter, builds the record list and moves to the first
 * record. Close undoes these steps in the opposite order and raises a failed table close only
 * after everything is released. Navigation runs under the session lock: any pending edit is
 * posted, the list is synced, and the move is wrapped in the before/after scroll callbacks. A
 * bookmark is 8 bytes, with the record's RecordID in its first four bytes.
 */
#include "edb/tables/easy_dataset.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>

#include "data/field_names.h"
#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/container/easy_session.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/easy_dataset_master_link.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locate.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_fields.h"

namespace hintarium::edb {

namespace {

// Also true for an empty string, so an empty filter text sets no filter.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// Holds the global sessions lock for the lifetime of the object. The destructor unlocks it.
SessionLock::SessionLock() { Sessions().Lock().lock(); }
SessionLock::~SessionLock() { Sessions().Lock().unlock(); }

TEasyDataset::TEasyDataset() = default;

// Unlinks from the master source and closes. Any error is swallowed here, since a destructor must
// not raise.
TEasyDataset::~TEasyDataset() {
  try {
    SetMasterSource(nullptr);
    Close();
  } catch (...) {
    // closing never raises out of a destructor
  }
}

// ---- properties -------------------------------------------------------------------------

void TEasyDataset::SetTableName(const std::string& name) { table_name_ = name; }

// Closes first. A database name and a database file name exclude each other, so setting one to a
// non-empty value clears the other, while setting it empty leaves the other as it was.
void TEasyDataset::SetDatabaseName(const std::string& name) {
  Close();
  database_name_ = name;
  if (!name.empty()) database_file_name_.clear();
}

void TEasyDataset::SetDatabaseFileName(const std::string& file_name) {
  Close();
  database_file_name_ = file_name;
  if (!file_name.empty()) database_name_.clear();
}

// Raises with the caller's name when the dataset is open. Setters for values that only matter at
// open use it.
void TEasyDataset::RequireClosed(const char* what) const {
  if (Active())
    throw EEasyDatasetError(std::string(what) +
                            " - Cannot perform this operation on an open dataset");
}

void TEasyDataset::SetSessionName(const std::string& name) {
  RequireClosed("TEasyDataSet.SetSessionName");
  session_name_ = name;
}

// While open, the value comes from the table header. Otherwise it is the setting kept for the next
// open.
bool TEasyDataset::Encrypted() const {
  return manager_ != nullptr ? manager_->Header().Encrypted != 0 : encrypted_;
}

void TEasyDataset::SetReadOnly(bool read_only) {
  Close();
  read_only_ = read_only;
}

void TEasyDataset::SetExclusive(bool exclusive) {
  RequireClosed("TEasyDataSet.SetExclusive");
  exclusive_ = exclusive;
}

// When the dataset is open, it is closed and reopened in the new mode. Before leaving memory mode,
// the manager saves the table so the content is not lost when the dataset closes.
void TEasyDataset::SetInMemory(bool in_memory) {
  if (in_memory == in_memory_) return;
  if (!Active()) {
    in_memory_ = in_memory;
    return;
  }
  if (!in_memory) manager_->SaveTable();
  Close();
  in_memory_ = in_memory;
  Open();
}

bool TEasyDataset::AutoIndexes() const {
  return manager_ != nullptr ? IndexListOf(*manager_).AutoIndexes() : auto_indexes_;
}

uint8_t TEasyDataset::BLOBCompression() const {
  return manager_ != nullptr ? manager_->Header().BLOBCompression : blob_compression_;
}

void TEasyDataset::SetBLOBCompression(uint8_t level) {
  RequireClosed("TEasyDataSet.SetBLOBCompression");
  blob_compression_ = level;
}

int32_t TEasyDataset::BLOBBlockSize() const {
  return manager_ != nullptr ? manager_->BLOBBlockSize() : blob_block_size_;
}

void TEasyDataset::SetBLOBBlockSize(int32_t size) {
  RequireClosed("TEasyDataSet.SetBLOBBlockSize");
  blob_block_size_ = size;
}

// An empty name selects index 0. An unknown name raises before anything changes. Index name and
// index field names exclude each other, so the field names are cleared.
void TEasyDataset::SetIndexName(const std::string& name) {
  if (Active()) {
    CheckBrowseMode();
    int32_t index = name.empty() ? 0 : IndexListOf(*manager_).FindIndex(name);
    if (index < 0) {
      throw EEasyDatasetError("Error in TEasyDataSet.OpenIndex - index \"" + name +
                              "\" not found!");
    }
    current_index_ = index;
  }
  index_name_ = name;
  index_field_names_.clear();
  if (Active()) Refresh();
}

// Looks up an index covering the listed fields, or index 0 when the names are empty. If none
// matches, it raises and keeps the old setting.
void TEasyDataset::SetIndexFieldNames(const std::string& names) {
  if (Active()) {
    CheckBrowseMode();
    int32_t index = 0;
    if (!names.empty()) {
      index = FindIndexForFields(*manager_, KeyFieldNumbers(SplitFieldNames(names)), false,
                                 TIndexChoice::IndexFieldNames);
    }
    if (index < 0) throw EEasyDatasetError("Index for fields \"" + names + "\" does not exist.");
    current_index_ = index;
  }
  index_field_names_ = names;
  index_name_.clear();
  if (Active()) Refresh();
}

// The parsed filter is dropped. It is parsed again and the list rebuilt only when the dataset is
// open with filtering on.
void TEasyDataset::SetFilter(const std::string& text) {
  filter_text_ = text;
  filter_.reset();
  if (Active() && filtered_) {
    CheckBrowseMode();
    ParseFilter();
    BuildList();
    First();
  }
}

// When the dataset is open, the list is rebuilt whether filtering is turned on or off. The filter
// is parsed only when it is turned on.
void TEasyDataset::SetFiltered(bool filtered) {
  filtered_ = filtered;
  filter_.reset();
  if (!Active()) return;
  CheckBrowseMode();
  if (filtered) ParseFilter();
  BuildList();
  First();
}

void TEasyDataset::SetFilterOptions(unsigned options) {
  filter_options_ = options;
  filter_.reset();
  if (Active() && filtered_) {
    ParseFilter();
    BuildList();
    First();
  }
}

// No filter object is made when filtering is off or the text holds only spaces and tabs, so
// BuildList then keeps every record.
void TEasyDataset::ParseFilter() {
  filter_.reset();
  if (!filtered_ || IsBlank(filter_text_)) return;
  filter_ = MakeDatasetFilter(*manager_, filter_text_, filter_options_, false);
}

// ---- open and close ---------------------------------------------------------------------

TEasyDatabaseManager& TEasyDataset::ConnectDatabase() {
  // The order matters: the session is opened, then the database. The pointers are stored before
  // the database and its manager are told about this dataset, so DisconnectDatabase can undo a
  // partial connect.
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  TEasySession& session = Sessions().GetSession(session_name_);
  session.Open();
  TEasyDatabase* database = session.OpenDatabase(database_name_, database_file_name_);
  session_ = &session;
  database_ = database;
  database_manager_ = database->Handle();
  database->AttachDataset(this);
  database_manager_->ConnectDataset(*this);
  return *database_manager_;
}

void TEasyDataset::DisconnectDatabase() {
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  // The members are cleared before any call goes out, so a second call finds nothing and does
  // nothing. Teardown order is manager disconnect, detach from the database, then close the
  // database in the session.
  TEasyDatabaseManager* database_manager = database_manager_;
  TEasyDatabase* database = database_;
  TEasySession* session = session_;
  database_manager_ = nullptr;
  database_ = nullptr;
  session_ = nullptr;
  if (database_manager != nullptr) database_manager->DisconnectDataset(*this);
  if (database != nullptr) {
    database->DetachDataset(this);
    if (session != nullptr) session->CloseDatabase(database);
  }
}

uint8_t TEasyDataset::StoreModeForFiles() const {
  return in_memory_ ? kTableStoreInMemory : kTableStoreNormal;
}

// manager_ is set only when the connect succeeds. On an exception or a result other than kOpenOk,
// the manager is released if no other dataset uses it and the database is disconnected, so a
// failed open holds nothing.
void TEasyDataset::OpenTableManager() {
  TEasyDatabaseManager& database = ConnectDatabase();
  TEasyDataManager* manager = nullptr;
  TOpenResult result = kOpenOk;
  try {
    manager = TEasyDataManager::aaGetDataManager(table_name_, &database);
    result = manager->ConnectDataset(*this);
  } catch (...) {
    if (manager != nullptr) TEasyDataManager::ReleaseIfUnused(manager);
    DisconnectDatabase();
    throw;
  }
  if (result != kOpenOk) {
    TEasyDataManager::ReleaseIfUnused(manager);
    DisconnectDatabase();
    throw EEasyDatasetError(OpenResultMessage(result, table_name_));
  }
  manager_ = manager;
}

// All setup runs under the table manager's lock. list_counter_ takes the header's ChangeCounter.
// The buffer is sized to one full record image. If any step raises, Close releases the manager and
// the database before the error goes on.
void TEasyDataset::Open() {
  if (Active()) return;
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  OpenTableManager();
  try {
    TDataManagerLock lock(*manager_);
    list_.ClearRecords();
    position_ = -1;
    has_current_ = false;
    list_counter_ = manager_->Header().ChangeCounter;
    FillDefs();
    BuildFields();
    buffer_.assign(static_cast<size_t>(manager_->Layout().RecordSize()), 0);
    SelectIndex();
    state_ = DatasetState::Browse;
    ParseFilter();
    BuildList();
  } catch (...) {
    state_ = DatasetState::Browse;
    Close();
    throw;
  }
  // Moves to the first list entry. bof is always true after opening, and eof is true when the list
  // has no record.
  MoveTo(0, 1);
  bof_ = true;
  eof_ = !has_current_;
  NotifyStateChanged();
  NotifyChanged();
}

// Stored sizes become declared sizes: a String loses one byte (31 becomes 30), a WideString loses
// two, Bytes keep their size, and other types report 0. A visible AutoInc field is added after all
// stored fields.
void TEasyDataset::FillDefs() {
  FieldDefs.clear();
  for (const TFieldHeader& header : manager_->Fields()) {
    int32_t size = 0;
    if (header.DataType == eftString) size = header.Size - 1;
    if (header.DataType == eftWideString) size = header.Size - 2;
    if (header.DataType == eftBytes) size = header.Size;
    FieldDefs.push_back(TFieldDefinition{header.Name, header.DataType, size, header.Required});
  }
  if (manager_->Header().AutoIncVisible == kAutoIncVisible) {
    FieldDefs.push_back(
        TFieldDefinition{manager_->Header().AutoIncFieldName, eftAutoInc, 0, false});
  }
  IndexDefs.clear();
  TIndexList& list = IndexListOf(*manager_);
  // Field number -1 in an index header names the AutoInc field.
  auto name_of = [&](int32_t field) {
    return field < 0 ? manager_->Header().AutoIncFieldName
                     : manager_->Fields()[static_cast<size_t>(field)].Name;
  };
  // Joins names with ';' and adds no separator before the first.
  auto join = [](std::string& to, const std::string& name) {
    to += (to.empty() ? "" : ";") + name;
  };
  for (int32_t i = 0; i < list.IndexCount(); ++i) {
    const TIndexHeader& header = list.Header(i);
    TIndexDefinition def;
    def.Name = header.Name;
    for (int32_t k = 0; k < header.FieldCount(); ++k) {
      const std::string name = name_of(header.FieldNumbers[static_cast<size_t>(k)]);
      join(def.Fields, name);
      if (!TIndexHeader::Bit(header.AscendingBits, k)) join(def.DescFields, name);
      if (TIndexHeader::Bit(header.CaseInsBits, k)) join(def.CaseInsFields, name);
    }
    def.Options = header.Options & (kEdbIndexPrimary | kEdbIndexUnique);
    // Index 0 is reported without Unique unless the AutoInc field is visible.
    if (i == 0 && manager_->Header().AutoIncVisible != kAutoIncVisible)
      def.Options &= ~kEdbIndexUnique;
    if (header.AllCaseInsensitive) def.Options |= kEdbIndexCaseInsensitive;
    if (header.AllDescending) def.Options |= kEdbIndexDescending;
    IndexDefs.push_back(def);
  }
}

void TEasyDataset::BuildFields() {
  fields_.clear();
  for (const TFieldDefinition& def : FieldDefs) {
    // FillDefs appends the AutoInc definition last, so the running count equals the stored field
    // number for every other field. The AutoInc field gets -1.
    int32_t field_no = def.DataType == eftAutoInc ? -1 : static_cast<int32_t>(fields_.size());
    fields_.push_back(std::make_unique<TEasyField>(*this, field_no, def.Name, def.DataType,
                                                   def.Size, def.Required));
  }
}

// Index name takes precedence over index field names. On a failed lookup current_index_ is reset
// to 0 before raising, so it never holds a negative number.
void TEasyDataset::SelectIndex() {
  TIndexList& list = IndexListOf(*manager_);
  current_index_ = 0;
  if (!index_name_.empty()) {
    current_index_ = list.FindIndex(index_name_);
    if (current_index_ < 0) {
      current_index_ = 0;
      throw EEasyDatasetError("TEasyDataSet.InternalOpen - Invalid index name '" + index_name_ +
                              "'");
    }
  } else if (!index_field_names_.empty()) {
    current_index_ =
        FindIndexForFields(*manager_, KeyFieldNumbers(SplitFieldNames(index_field_names_)), false,
                           TIndexChoice::IndexFieldNames);
    if (current_index_ < 0) {
      current_index_ = 0;
      throw EEasyDatasetError("TEasyDataSet.InternalOpen - Invalid index field names '" +
                              index_field_names_ + "'");
    }
  }
}

void TEasyDataset::Close() {
  // Returns early when nothing is open or half open.
  if (state_ == DatasetState::Inactive && manager_ == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  held_blobs_.clear();
  edit_.clear();
  inserting_ = false;
  set_key_ = false;
  filter_.reset();
  TEasyDataManager* manager = manager_;
  manager_ = nullptr;
  state_ = DatasetState::Inactive;
  // A failed table disconnect, such as a flush that could not be written, is kept and raised only
  // after the database is disconnected and all cursor state is reset, so the table is still let
  // go.
  std::exception_ptr failure;  // a table close that could not write everything, raised at the end
  try {
    if (manager != nullptr) manager->DisconnectDataset(*this);
  } catch (...) {
    failure = std::current_exception();
  }
  DisconnectDatabase();
  fields_.clear();
  list_.Clear();
  position_ = -1;
  has_current_ = false;
  eof_ = bof_ = true;
  NotifyStateChanged();
  NotifyChanged();
  if (failure) std::rethrow_exception(failure);
}

// The image is only read here. The const_cast is there because TRecordImage takes a non-const
// pointer.
int32_t TEasyDataset::ImageRecordID(const TRecordLayout& layout, const uint8_t* image) {
  return TRecordImage(layout, const_cast<uint8_t*>(image)).RecordID();
}

// ---- navigation -------------------------------------------------------------------------

void TEasyDataset::CheckBrowseMode() {
  // Leaving Edit or Insert posts the pending change, and any SetKey mode is cancelled, before the
  // cursor moves.
  if (state_ == DatasetState::Inactive) {
    throw EEasyDatasetError("Cannot perform this operation on a closed dataset");
  }
  set_key_ = false;
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) Post();
}

// Runs the move between the BeforeScroll and AfterScroll callbacks, then notifies listeners of the
// scroll.
void TEasyDataset::Scroll(const std::function<void()>& move) {
  if (BeforeScroll) BeforeScroll(*this);
  move();
  if (AfterScroll) AfterScroll(*this);
  NotifyScrolled();
}

// Takes the session lock, posts pending edits and syncs the list with the table before the move.
void TEasyDataset::Navigate(const std::function<void()>& move) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  Scroll(move);
}

void TEasyDataset::First() {
  Navigate([this] {
    // When there is no record to move to, position -1 leaves the cursor on no record.
    if (!MoveTo(0, 1)) {
      position_ = -1;
      ReadCurrent();
    }
    bof_ = true;
    eof_ = !has_current_;
  });
}

void TEasyDataset::Last() {
  Navigate([this] {
    // Searches backward from the last list entry. eof is always set, and bof only when no record
    // was found.
    if (!MoveTo(static_cast<int32_t>(list_.size()) - 1, -1)) {
      position_ = -1;
      ReadCurrent();
    }
    eof_ = true;
    bof_ = !has_current_;
  });
}

void TEasyDataset::Next() {
  Navigate([this] {
    // At the end only eof is set. bof keeps its earlier value.
    if (MoveTo(position_ + 1, 1)) {
      eof_ = false;
      bof_ = false;
    } else {
      eof_ = true;
    }
  });
}

void TEasyDataset::Prior() {
  Navigate([this] {
    // At position 0 MoveTo is not called at all, and only bof is set.
    if (position_ > 0 && MoveTo(position_ - 1, -1)) {
      bof_ = false;
      eof_ = false;
    } else {
      bof_ = true;
    }
  });
}

int TEasyDataset::RecordCount() {
  SessionLock session;
  CheckOpen("GetRecordCount");
  SyncList();
  return static_cast<int>(list_.size());
}

int TEasyDataset::RecNo() {
  SessionLock session;
  CheckOpen("GetRecNo");
  // While inserting, the number is one past the table's record count.
  if (state_ == DatasetState::Insert) return manager_->RecordCount() + 1;
  SyncList();
  // 1-based, and 0 when the list is empty or there is no current record.
  return list_.empty() || position_ < 0 ? 0 : position_ + 1;
}

void TEasyDataset::SetRecNo(int rec_no) {
  SessionLock session;
  CheckOpen("SetRecNo");
  CheckBrowseMode();
  SyncList();
  const int count = static_cast<int>(list_.size());
  // A number out of range, or equal to the current one, does nothing and fires no scroll
  // callbacks.
  if (count == 0 || rec_no < 1 || rec_no > count || rec_no == RecNo()) return;
  Scroll([&] {
    position_ = rec_no - 1;
    ReadCurrent();
    // If the filter callback rejects the record at that slot, the cursor walks from the first
    // accepted record through rec_no - 1 accepted ones. For rec_no = 3 that is MoveTo(0) followed
    // by two steps forward.
    if (filtered_ && OnFilterRecord && !OnFilterRecord(*this)) {
      MoveTo(0, 1);
      for (int i = 1; i < rec_no && MoveTo(position_ + 1, 1); ++i) {
      }
    }
    eof_ = bof_ = false;
  });
}

Field& TEasyDataset::FieldAt(int index) {
  if (index < 0 || index >= FieldCount()) {
    throw EEasyDatasetError("Field index out of range");
  }
  return *fields_[static_cast<size_t>(index)];
}

// Turns a physical record number into its list position. A record outside the list gives a
// negative position, which ScrollToPosition reports.
void TEasyDataset::ScrollTo(int32_t phys) { ScrollToPosition(phys, ListPosition(phys)); }

void TEasyDataset::ScrollToPosition(int32_t phys, int32_t pos) {
  if (pos < 0) {
    throw EEasyDatasetError(
        "TEasyDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = " +
        std::to_string(phys) + ", result = " + std::to_string(pos) +
        ", recCount = " + std::to_string(list_.size()));
  }
  Scroll([&] {
    position_ = pos;
    ReadCurrent();
    eof_ = bof_ = false;
  });
}

void TEasyDataset::IndexesChanged(const std::string& current_name) {
  FillDefs();
  // If the current index no longer exists after the change, index 0 is used.
  current_index_ = std::max(0, IndexListOf(*manager_).FindIndex(current_name));
  Refresh();
}

// Does nothing when closed. Otherwise pending edits are posted, the list rebuilt and the current
// record read again.
void TEasyDataset::Refresh() {
  SessionLock session;
  if (!Active() || manager_ == nullptr) return;
  CheckBrowseMode();
  BuildList();
  ReadCurrent();
  NotifyChanged();
}

// ---- bookmarks --------------------------------------------------------------------------

std::string TEasyDataset::GetBookmark() {
  // Empty when there is no current record. Otherwise the RecordID is written little-endian into
  // bytes 0 to 3, and bytes 4 to 7 stay zero. RecordID 258 gives 02 01 00 00.
  if (!Active() || !has_current_) return "";
  std::string bookmark(8, '\0');
  int32_t id = ImageRecordID(manager_->Layout(), buffer_.data());
  for (int i = 0; i < 4; ++i) bookmark[static_cast<size_t>(i)] = static_cast<char>(id >> (8 * i));
  return bookmark;
}

namespace {
// Reverses GetBookmark: reads bytes 0 to 3 as a little-endian RecordID. Callers check for length 8
// before calling.
int32_t BookmarkID(const std::string& bookmark) {
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i)
    id |= uint32_t{static_cast<uint8_t>(bookmark[static_cast<size_t>(i)])} << (8 * i);
  return static_cast<int32_t>(id);
}
}  // namespace

void TEasyDataset::GotoBookmark(const std::string& bookmark) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  // A bookmark of the wrong length gives -1 and falls through to the not-found case.
  int32_t phys = bookmark.size() == 8 ? FindPhysByRecordID(BookmarkID(bookmark)) : -1;
  if (ListPosition(phys) >= 0) return ScrollTo(phys);
  // A bookmark that is not in the list leaves no current record. Only the scroll notification
  // fires, without the Before and After callbacks.
  position_ = -1;
  ReadCurrent();
  NotifyScrolled();
}

// Valid only when the dataset is open, the bookmark is 8 bytes, and its record is in the current
// list.
bool TEasyDataset::BookmarkValid(const std::string& bookmark) {
  if (!Active() || bookmark.size() != 8) return false;
  SyncList();
  int32_t phys = FindPhysByRecordID(BookmarkID(bookmark));
  return ListPosition(phys) >= 0;
}

int TEasyDataset::CompareBookmarks(const std::string& a, const std::string& b) {
  // An empty bookmark orders before any non-empty one, and two empty ones are equal.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  CheckOpen("CompareBookmarks");
  TIndexList& list = IndexListOf(*manager_);
  // Both records are compared by their position in the current index, not by their RecordIDs.
  int32_t pa = list.FindPosition(current_index_, FindPhysByRecordID(BookmarkID(a)));
  int32_t pb = list.FindPosition(current_index_, FindPhysByRecordID(BookmarkID(b)));
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

}  // namespace hintarium::edb
