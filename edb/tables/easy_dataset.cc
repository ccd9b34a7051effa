#include "edb/tables/easy_dataset.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <mutex>

#include "data/field_names.h"
#include "edb/container/database_manager.h"
#include "edb/container/easy_database.h"
#include "edb/container/easy_session.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/dataset_filter.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locate.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_fields.h"

namespace hintarium {
namespace {

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

int32_t ImageRecordID(const TRecordLayout& layout, const uint8_t* image) {
  return TRecordImage(layout, const_cast<uint8_t*>(image)).RecordID();
}

// A float as the filter language reads it back exactly: digits and a point, no exponent.
std::string PlainNumber(double v) {
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : Value::Float(v).AsText();
}

}  // namespace

SessionLock::SessionLock() { Sessions().Lock().lock(); }
SessionLock::~SessionLock() { Sessions().Lock().unlock(); }

TEasyDataset::TEasyDataset() = default;

// Tells the detail when the master moves or changes.
class TEasyDataset::MasterLink : public DatasetObserver {
 public:
  explicit MasterLink(TEasyDataset& detail) : detail_(detail) {}
  void DatasetScrolled() override { detail_.MasterMoved(); }
  void DatasetChanged() override { detail_.MasterMoved(); }

 private:
  TEasyDataset& detail_;
};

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

void TEasyDataset::RequireClosed(const char* what) const {
  if (Active()) throw EEasyDatasetError(std::string(what) + " - Cannot perform this operation on an open dataset");
}

void TEasyDataset::SetSessionName(const std::string& name) {
  RequireClosed("TEasyDataSet.SetSessionName");
  session_name_ = name;
}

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

void TEasyDataset::SetIndexName(const std::string& name) {
  if (Active()) {
    CheckBrowseMode();
    int32_t index = name.empty() ? 0 : IndexListOf(*manager_).FindIndex(name);
    if (index < 0) {
      throw EEasyDatasetError("Error in TEasyDataSet.OpenIndex - index \"" + name + "\" not found!");
    }
    current_index_ = index;
  }
  index_name_ = name;
  index_field_names_.clear();
  if (Active()) Refresh();
}

void TEasyDataset::SetIndexFieldNames(const std::string& names) {
  if (Active()) {
    CheckBrowseMode();
    int32_t index = 0;
    if (!names.empty()) {
      index = FindIndexForFields(*manager_, KeyFieldNumbers(names), false,
                                 TIndexChoice::IndexFieldNames);
    }
    if (index < 0) throw EEasyDatasetError("Index for fields \"" + names + "\" does not exist.");
    current_index_ = index;
  }
  index_field_names_ = names;
  index_name_.clear();
  if (Active()) Refresh();
}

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

void TEasyDataset::ParseFilter() {
  filter_.reset();
  if (!filtered_ || IsBlank(filter_text_)) return;
  filter_ = MakeDatasetFilter(*manager_, filter_text_, filter_options_, false);
}

// ---- open and close ---------------------------------------------------------------------

TEasyDatabaseManager& TEasyDataset::ConnectDatabase() {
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

void TEasyDataset::OpenTableManager() {
  TEasyDatabaseManager& database = ConnectDatabase();
  TEasyDataManager* manager = nullptr;
  int result = kOpenOk;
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

void TEasyDataset::Open() {
  if (Active()) return;
  std::lock_guard<std::recursive_mutex> guard(Sessions().Lock());
  OpenTableManager();
  try {
    TDataManagerLock lock(*manager_);
    list_.clear();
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
  MoveTo(0, 1);
  bof_ = true;
  eof_ = !has_current_;
  NotifyStateChanged();
  NotifyChanged();
}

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
    FieldDefs.push_back(TFieldDefinition{manager_->Header().AutoIncFieldName, eftAutoInc, 0, false});
  }
  IndexDefs.clear();
  TIndexList& list = IndexListOf(*manager_);
  auto name_of = [&](int32_t field) {
    return field < 0 ? manager_->Header().AutoIncFieldName
                     : manager_->Fields()[static_cast<size_t>(field)].Name;
  };
  auto join = [](std::string& to, const std::string& name) { to += (to.empty() ? "" : ";") + name; };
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
    if (i == 0 && manager_->Header().AutoIncVisible != kAutoIncVisible) def.Options &= ~kEdbIndexUnique;
    if (header.AllCaseInsensitive) def.Options |= kEdbIndexCaseInsensitive;
    if (header.AllDescending) def.Options |= kEdbIndexDescending;
    IndexDefs.push_back(def);
  }
}

void TEasyDataset::BuildFields() {
  fields_.clear();
  for (const TFieldDefinition& def : FieldDefs) {
    int32_t field_no = def.DataType == eftAutoInc ? -1 : static_cast<int32_t>(fields_.size());
    fields_.push_back(std::make_unique<TEasyField>(*this, field_no, def.Name, def.DataType,
                                                   def.Size, def.Required));
  }
}

void TEasyDataset::SelectIndex() {
  TIndexList& list = IndexListOf(*manager_);
  current_index_ = 0;
  if (!index_name_.empty()) {
    current_index_ = list.FindIndex(index_name_);
    if (current_index_ < 0) {
      current_index_ = 0;
      throw EEasyDatasetError("TEasyDataSet.InternalOpen - Invalid index name '" + index_name_ + "'");
    }
  } else if (!index_field_names_.empty()) {
    current_index_ = FindIndexForFields(*manager_, KeyFieldNumbers(index_field_names_), false,
                                        TIndexChoice::IndexFieldNames);
    if (current_index_ < 0) {
      current_index_ = 0;
      throw EEasyDatasetError("TEasyDataSet.InternalOpen - Invalid index field names '" +
                              index_field_names_ + "'");
    }
  }
}

void TEasyDataset::Close() {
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
  std::exception_ptr failure;  // a table close that could not write everything, raised at the end
  try {
    if (manager != nullptr) manager->DisconnectDataset(*this);
  } catch (...) {
    failure = std::current_exception();
  }
  DisconnectDatabase();
  fields_.clear();
  list_.clear();
  position_of_.clear();
  position_ = -1;
  has_current_ = false;
  eof_ = bof_ = true;
  NotifyStateChanged();
  NotifyChanged();
  if (failure) std::rethrow_exception(failure);
}

// ---- the visible records list -----------------------------------------------------------

void TEasyDataset::CheckOpen(const char* operation) const {
  if (manager_ == nullptr || !Active()) {
    throw EEasyDatasetError("Error in TEasyDataSet." + std::string(operation) +
                            " - no table was opened.");
  }
}

int32_t TEasyDataset::RecordIdOf(int32_t phys) {
  LockedRecord locked(*manager_, phys);
  return ImageRecordID(manager_->Layout(), locked.image());
}

int32_t TEasyDataset::FindPhysByRecordID(int32_t record_id) {
  if (nesting_ > 0) throw ETblException(1089);
  const std::vector<int32_t>& array = IndexListOf(*manager_).Array(0);
  int32_t lo = 0, hi = static_cast<int32_t>(array.size());
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (RecordIdOf(array[static_cast<size_t>(mid)]) < record_id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < static_cast<int32_t>(array.size()) &&
      RecordIdOf(array[static_cast<size_t>(lo)]) == record_id) {
    return array[static_cast<size_t>(lo)];
  }
  return -1;
}

void TEasyDataset::BuildList() {
  if (nesting_ > 0) return;
  TDataManagerLock lock(*manager_);
  const int32_t keep_id = has_current_ ? ImageRecordID(manager_->Layout(), buffer_.data()) : -1;
  if (filtered_ && !filter_) ParseFilter();
  std::vector<bool> admitted;
  const bool use_filter = filtered_ && filter_ != nullptr;
  if (use_filter) admitted = filter_->Evaluate();
  master_filter_.reset();
  if (MasterLinkActive()) {
    master_text_ = MasterConditionText();
    master_filter_ = MakeDatasetFilter(*manager_, master_text_, foNoPartialCompare, false);
    std::vector<bool> linked = master_filter_->Evaluate();
    if (use_filter) {
      for (size_t i = 0; i < admitted.size() && i < linked.size(); ++i) admitted[i] = admitted[i] && linked[i];
    } else {
      admitted = std::move(linked);
    }
  }
  const bool use_bits = use_filter || master_filter_ != nullptr;
  const std::vector<int32_t>& array = IndexListOf(*manager_).Array(current_index_);
  int32_t from = 0, to = static_cast<int32_t>(array.size());
  if (ranged_) {
    from = KeyBound(KeyImage(range_start_), static_cast<int32_t>(range_start_.size()), false);
    to = KeyBound(KeyImage(range_end_), static_cast<int32_t>(range_end_.size()), true);
  }
  list_.clear();
  list_.reserve(array.size());
  for (int32_t i = from; i < to; ++i) {
    const int32_t phys = array[static_cast<size_t>(i)];
    if (!use_bits || (static_cast<size_t>(phys) < admitted.size() && admitted[static_cast<size_t>(phys)])) {
      list_.push_back(phys);
    }
  }
  positions_stale_ = true;
  position_ = -1;
  if (keep_id >= 0) {
    int32_t phys = FindPhysByRecordID(keep_id);
    if (phys >= 0) position_ = PositionMap()[static_cast<size_t>(phys)];
  }
  list_counter_ = manager_->Header().ChangeCounter;
}

const std::vector<int32_t>& TEasyDataset::PositionMap() {
  if (positions_stale_) {
    position_of_.assign(static_cast<size_t>(manager_->RecordCount()), -1);
    for (size_t i = 0; i < list_.size(); ++i) {
      if (static_cast<size_t>(list_[i]) < position_of_.size()) {
        position_of_[static_cast<size_t>(list_[i])] = static_cast<int32_t>(i);
      }
    }
    positions_stale_ = false;
  }
  return position_of_;
}

void TEasyDataset::SyncList() {
  if (manager_ == nullptr || list_counter_ == manager_->Header().ChangeCounter) return;
  BuildList();
  if (state_ == DatasetState::Browse) ReadCurrent();
}

void TEasyDataset::ReadCurrent() {
  has_current_ = position_ >= 0 && position_ < static_cast<int32_t>(list_.size());
  if (has_current_) {
    manager_->ReadRecord(list_[static_cast<size_t>(position_)], buffer_.data());
  } else {
    std::fill(buffer_.begin(), buffer_.end(), 0);
  }
}

bool TEasyDataset::MoveTo(int32_t pos, int step) {
  const int32_t old = position_;
  for (int32_t p = pos; p >= 0 && p < static_cast<int32_t>(list_.size()); p += step) {
    position_ = p;
    ReadCurrent();
    if (!filtered_ || !OnFilterRecord || OnFilterRecord(*this)) return true;
  }
  position_ = old;
  ReadCurrent();
  return false;
}

int32_t TEasyDataset::ListPosition(int32_t phys) {
  if (phys < 0 || phys >= manager_->RecordCount()) return -1;
  if (positions_stale_ && Plain() && static_cast<int32_t>(list_.size()) == manager_->RecordCount()) {
    // The list is the current index array: its position there, without a full map.
    return IndexListOf(*manager_).FindPosition(current_index_, phys);
  }
  return PositionMap()[static_cast<size_t>(phys)];
}

bool TEasyDataset::Accepted(int32_t pos) {
  if (!filtered_ || !OnFilterRecord) return true;
  const int32_t old = position_;
  position_ = pos;
  ReadCurrent();
  bool accepted = OnFilterRecord(*this);
  position_ = old;
  ReadCurrent();
  return accepted;
}

int32_t TEasyDataset::VisiblePosition(int32_t phys, int32_t hint) {
  const bool hit = hint >= 0 && static_cast<size_t>(hint) < list_.size() &&
                   list_[static_cast<size_t>(hint)] == phys;
  const int32_t pos = hit ? hint : ListPosition(phys);
  return pos >= 0 && Accepted(pos) ? pos : -1;
}

bool TEasyDataset::VisibleRecord(int32_t phys) { return VisiblePosition(phys) >= 0; }

// ---- navigation -------------------------------------------------------------------------

void TEasyDataset::CheckBrowseMode() {
  if (state_ == DatasetState::Inactive) {
    throw EEasyDatasetError("Cannot perform this operation on a closed dataset");
  }
  set_key_ = false;
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) Post();
}

void TEasyDataset::Scroll(const std::function<void()>& move) {
  if (BeforeScroll) BeforeScroll(*this);
  move();
  if (AfterScroll) AfterScroll(*this);
  NotifyScrolled();
}

void TEasyDataset::Navigate(const std::function<void()>& move) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  Scroll(move);
}

void TEasyDataset::First() {
  Navigate([this] {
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
  if (state_ == DatasetState::Insert) return manager_->RecordCount() + 1;
  SyncList();
  return list_.empty() || position_ < 0 ? 0 : position_ + 1;
}

void TEasyDataset::SetRecNo(int rec_no) {
  SessionLock session;
  CheckOpen("SetRecNo");
  CheckBrowseMode();
  SyncList();
  const int count = static_cast<int>(list_.size());
  if (count == 0 || rec_no < 1 || rec_no > count || rec_no == RecNo()) return;
  Scroll([&] {
    position_ = rec_no - 1;
    ReadCurrent();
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

void TEasyDataset::ScrollTo(int32_t phys) { ScrollToPosition(phys, ListPosition(phys)); }

void TEasyDataset::ScrollToPosition(int32_t phys, int32_t pos) {
  if (pos < 0) {
    throw EEasyDatasetError("TEasyDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = " +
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
  current_index_ = std::max(0, IndexListOf(*manager_).FindIndex(current_name));
  Refresh();
}

void TEasyDataset::Refresh() {
  SessionLock session;
  if (!Active() || manager_ == nullptr) return;
  CheckBrowseMode();
  BuildList();
  ReadCurrent();
  NotifyChanged();
}

// ---- master-detail link and ranges ------------------------------------------------------

void TEasyDataset::SetMasterSource(Dataset* master) {
  if (master_ != nullptr && master_link_) master_->Unsubscribe(master_link_.get());
  master_link_.reset();
  master_ = master;
  if (master_ != nullptr) {
    master_link_ = std::make_unique<MasterLink>(*this);
    master_->Subscribe(master_link_.get());
  }
  MasterMoved();
}

void TEasyDataset::SetMasterFields(const std::string& fields) {
  master_fields_ = fields;
  MasterMoved();
}

bool TEasyDataset::MasterLinkActive() {
  if (master_ == nullptr || !master_->Active() || master_fields_.empty() || manager_ == nullptr) {
    return false;
  }
  const std::vector<std::string> names = SplitFieldNames(master_fields_);
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  if (header.FieldCount() < static_cast<int32_t>(names.size())) return false;
  for (size_t k = 0; k < names.size(); ++k) {
    Field* field = master_->FindField(names[k]);
    if (field == nullptr) return false;
    FieldKind mine = FieldKindOf(manager_->FieldType(header.FieldNumbers[k]));
    FieldKind theirs = field->Kind();
    auto integral = [](FieldKind kind) { return kind == FieldKind::Integer || kind == FieldKind::AutoInc; };
    if (mine != theirs && !(integral(mine) && integral(theirs))) return false;
  }
  return true;
}

std::string TEasyDataset::MasterConditionText() {
  if (!MasterLinkActive()) return "";
  const std::vector<std::string> names = SplitFieldNames(master_fields_);
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  std::string text;
  for (size_t k = 0; k < names.size(); ++k) {
    const int32_t field = header.FieldNumbers[k];
    const std::string name = field < 0 ? manager_->Header().AutoIncFieldName
                                       : manager_->Fields()[static_cast<size_t>(field)].Name;
    const Value value = master_->FieldByName(names[k]).GetValue();
    std::string part;
    if (value.IsNull() || value.AsText().empty()) {
      part = "([" + name + "] IS NULL" + (k == 0 ? " )" : ")");
    } else {
      const uint8_t type = manager_->FieldType(field);
      const bool quoted = type == eftString || type == eftWideString || type == eftDate ||
                          type == eftTime || type == eftDateTime;
      std::string shown = value.kind() == Value::Kind::Float ? PlainNumber(value.AsFloat())
                                                               : value.AsText();
      if (quoted) {
        std::string escaped;
        for (char c : shown) escaped += c == '\'' ? std::string("''") : std::string(1, c);
        shown = "'" + escaped + "'";
      }
      part = "([" + name + "] = " + shown + ")";
    }
    text += (k == 0 ? "" : " and ") + part;
  }
  return text;
}

void TEasyDataset::MasterMoved() {
  if (!Active() || state_ != DatasetState::Browse) return;
  if (!MasterLinkActive() && master_filter_ == nullptr) return;
  if (MasterLinkActive() && master_filter_ != nullptr && MasterConditionText() == master_text_) return;
  BuildList();
  MoveTo(0, 1);
  bof_ = true;
  eof_ = !has_current_;
  NotifyChanged();
}

std::vector<uint8_t> TEasyDataset::KeyImage(const std::vector<Value>& values) {
  std::vector<uint8_t> image = manager_->NewRecordImage();
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  TRecordImage record(manager_->Layout(), image.data());
  for (size_t k = 0; k < values.size() && k < header.FieldNumbers.size(); ++k) {
    const int32_t field = header.FieldNumbers[k];
    if (field < 0) {
      record.SetRecordID(static_cast<int32_t>(values[k].AsInteger()));
    } else {
      SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field)], field,
                    image.data(), values[k]);
    }
  }
  return image;
}

int32_t TEasyDataset::KeyBound(const std::vector<uint8_t>& image, int32_t parts, bool upper) {
  TIndexList& list = IndexListOf(*manager_);
  const TIndexKey& key = list.Key(current_index_);
  const std::vector<uint8_t> search = key.Extract(image.data());
  const std::vector<int32_t>& array = list.Array(current_index_);
  int32_t lo = 0, hi = static_cast<int32_t>(array.size());
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = key.Compare(list.SearchKey(current_index_, array[static_cast<size_t>(mid)]),
                              search.data(), parts, false);
    if (upper ? c <= 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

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

bool TEasyDataset::GotoKeyImage(const std::vector<uint8_t>& image, int32_t parts, bool exact) {
  const int32_t at = KeyBound(image, parts, false);
  const int32_t past = exact ? KeyBound(image, parts, true)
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

void TEasyDataset::SetKeyField(const TEasyField& field, const Value& value) {
  const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
  int32_t part = -1;
  for (int32_t k = 0; k < header.FieldCount() && part < 0; ++k) {
    if (header.FieldNumbers[static_cast<size_t>(k)] == field.FieldNo()) part = k;
  }
  if (part < 0) throw ETblException(1086, {field.Name()});
  if (field.FieldNo() < 0) {
    TRecordImage(manager_->Layout(), key_buffer_.data()).SetRecordID(static_cast<int32_t>(value.AsInteger()));
  } else {
    SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field.FieldNo())],
                  field.FieldNo(), key_buffer_.data(), value);
  }
  key_parts_ = std::max(key_parts_, part + 1);
}

// ---- find operations -------------------------------------------------------------------

bool TEasyDataset::Find(int which) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  if (FindUsesPlainMoves(filter_text_, bde_like_filter_, filtered_)) {
    switch (which) {
      case 0: First(); found_ = has_current_; break;
      case 1: Last(); found_ = has_current_; break;
      case 2: Next(); found_ = !eof_; break;
      default: Prior(); found_ = !bof_; break;
    }
    return found_;
  }
  if (find_counter_ != manager_->Header().ChangeCounter || find_text_ != filter_text_) {
    find_cursor_.Reset();
    find_counter_ = manager_->Header().ChangeCounter;
    find_text_ = filter_text_;
  }
  auto collect = [this] {
    std::unique_ptr<TDatasetFilter> filter =
        MakeDatasetFilter(*manager_, filter_text_, filter_options_, true);
    return CollectInIndexOrder(IndexListOf(*manager_).Array(current_index_), filter->Evaluate());
  };
  auto visible = [this](int32_t record) { return VisibleRecord(record); };
  int32_t phys = -1;
  switch (which) {
    case 0: phys = find_cursor_.First(collect, visible); break;
    case 1: phys = find_cursor_.Last(collect, visible); break;
    case 2: phys = find_cursor_.Next(collect, visible); break;
    default: phys = find_cursor_.Prior(collect, visible); break;
  }
  found_ = phys >= 0;
  if (found_) ScrollTo(phys);
  return found_;
}

// ---- bookmarks --------------------------------------------------------------------------

std::string TEasyDataset::GetBookmark() {
  if (!Active() || !has_current_) return "";
  std::string bookmark(8, '\0');
  int32_t id = ImageRecordID(manager_->Layout(), buffer_.data());
  for (int i = 0; i < 4; ++i) bookmark[static_cast<size_t>(i)] = static_cast<char>(id >> (8 * i));
  return bookmark;
}

namespace {
int32_t BookmarkID(const std::string& bookmark) {
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= uint32_t{static_cast<uint8_t>(bookmark[static_cast<size_t>(i)])} << (8 * i);
  return static_cast<int32_t>(id);
}
}  // namespace

void TEasyDataset::GotoBookmark(const std::string& bookmark) {
  SessionLock session;
  CheckBrowseMode();
  SyncList();
  int32_t phys = bookmark.size() == 8 ? FindPhysByRecordID(BookmarkID(bookmark)) : -1;
  if (ListPosition(phys) >= 0) return ScrollTo(phys);
  position_ = -1;
  ReadCurrent();
  NotifyScrolled();
}

bool TEasyDataset::BookmarkValid(const std::string& bookmark) {
  if (!Active() || bookmark.size() != 8) return false;
  SyncList();
  int32_t phys = FindPhysByRecordID(BookmarkID(bookmark));
  return ListPosition(phys) >= 0;
}

int TEasyDataset::CompareBookmarks(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  CheckOpen("CompareBookmarks");
  TIndexList& list = IndexListOf(*manager_);
  int32_t pa = list.FindPosition(current_index_, FindPhysByRecordID(BookmarkID(a)));
  int32_t pb = list.FindPosition(current_index_, FindPhysByRecordID(BookmarkID(b)));
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- field data -------------------------------------------------------------------------

const uint8_t* TEasyDataset::ActiveImage() const {
  if (set_key_) return key_buffer_.data();
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return edit_.data();
  return has_current_ ? buffer_.data() : nullptr;
}

void TEasyDataset::RequireEditing() const {
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) throw ETblException(1085);
}

Value TEasyDataset::GetFieldData(const TEasyField& field) {
  const uint8_t* image = ActiveImage();
  if (image == nullptr) return Value();
  const TRecordLayout& layout = manager_->Layout();
  if (field.FieldNo() < 0) return Value::Integer(ImageRecordID(layout, image));
  const TFieldHeader& header = manager_->Fields()[static_cast<size_t>(field.FieldNo())];
  if (!IsBlobFieldType(header.DataType)) return GetFieldValue(layout, header, field.FieldNo(), image);
  if (TRecordImage(layout, const_cast<uint8_t*>(image)).IsNull(field.FieldNo())) return Value();
  std::string data = ReadBlob(field);
  if (data.empty()) return Value();
  return header.DataType == eftMemo || header.DataType == eftFmtMemo ? Value::Text(data)
                                                                      : Value::Bytes(data);
}

std::string TEasyDataset::ReadBlob(const TEasyField& field) {
  auto held = held_blobs_.find(field.FieldNo());
  if (held != held_blobs_.end()) return held->second;
  if (manager_ == nullptr || state_ == DatasetState::Insert || !manager_->HasBlobs()) return "";
  if (state_ == DatasetState::Browse) SyncList();
  if (position_ < 0 || position_ >= static_cast<int32_t>(list_.size())) return "";
  std::string value;
  BlobStorageOf(*manager_).ReadBLOBValue(value, field.FieldNo(), list_[static_cast<size_t>(position_)]);
  return value;
}

void TEasyDataset::HoldBlob(const TEasyField& field, const std::string& data) {
  RequireEditing();
  held_blobs_[field.FieldNo()] = data;
  TRecordImage(manager_->Layout(), edit_.data()).SetNull(field.FieldNo(), data.empty());
}

void TEasyDataset::SetFieldData(const TEasyField& field, const Value& value) {
  if (set_key_) return SetKeyField(field, value);
  RequireEditing();
  if (field.FieldNo() < 0) return;  // RecordID is the engine's
  const TFieldHeader& header = manager_->Fields()[static_cast<size_t>(field.FieldNo())];
  if (IsBlobFieldType(header.DataType)) {
    HoldBlob(field, value.IsNull() ? std::string() : value.AsText());
    return;
  }
  std::vector<uint8_t> image = edit_;  // a value the type can't take leaves the buffer as it was
  SetFieldValue(manager_->Layout(), header, field.FieldNo(), image.data(), value);
  edit_ = std::move(image);
}

std::unique_ptr<TEasyBlobStream> TEasyDataset::CreateBlobStream(TEasyField& field,
                                                                TBlobStreamMode mode) {
  return std::make_unique<TEasyBlobStream>(*this, field, mode);
}

// ---- edit, insert, post -----------------------------------------------------------------

void TEasyDataset::Edit() {
  SessionLock session;
  if (state_ == DatasetState::Inactive) {
    throw EEasyDatasetError("Cannot perform this operation on a closed dataset");
  }
  if (state_ != DatasetState::Browse) return;
  SyncList();
  if (!has_current_) return Append();
  edit_ = buffer_;
  held_blobs_.clear();
  inserting_ = false;
  state_ = DatasetState::Edit;
  NotifyStateChanged();
}

void TEasyDataset::Append() {
  SessionLock session;
  CheckBrowseMode();
  edit_ = manager_->NewRecordImage();
  if (MasterLinkActive()) {
    const TIndexHeader& header = IndexListOf(*manager_).Header(current_index_);
    const std::vector<std::string> names = SplitFieldNames(master_fields_);
    for (size_t k = 0; k < names.size(); ++k) {
      const int32_t field = header.FieldNumbers[k];
      if (field < 0) continue;
      SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field)], field,
                    edit_.data(), master_->FieldByName(names[k]).GetValue());
    }
  }
  held_blobs_.clear();
  inserting_ = true;
  state_ = DatasetState::Insert;
  NotifyStateChanged();
}

void TEasyDataset::Cancel() {
  SessionLock session;
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  held_blobs_.clear();
  edit_.clear();
  inserting_ = false;
  state_ = DatasetState::Browse;
  ReadCurrent();
  NotifyStateChanged();
  NotifyScrolled();
}

void TEasyDataset::CheckUnique(const char* operation) {
  TIndexList& list = IndexListOf(*manager_);
  TRecordImage image(manager_->Layout(), edit_.data());
  for (int32_t i = 0; i < list.IndexCount(); ++i) {
    const TIndexHeader& header = list.Header(i);
    if ((header.Options & (kEdbIndexPrimary | kEdbIndexUnique)) == 0) continue;
    const bool autoinc_index = header.FieldCount() == 1 && header.FieldNumbers[0] == -1;
    // No record holds a RecordID above LastAutoInc: nothing to search for a new one.
    if (autoinc_index && inserting_ && image.RecordID() > manager_->Header().LastAutoInc) continue;
    const TIndexKey& key = list.Key(i);
    std::vector<uint8_t> search = key.Extract(edit_.data());
    const std::vector<int32_t>& array = list.Array(i);
    int32_t lo = 0, hi = static_cast<int32_t>(array.size());
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (key.Compare(list.SearchKey(i, array[static_cast<size_t>(mid)]), search.data()) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (int32_t j = lo; j < static_cast<int32_t>(array.size()); ++j) {
      const int32_t phys = array[static_cast<size_t>(j)];
      if (key.Compare(list.SearchKey(i, phys), search.data()) != 0) break;
      if (autoinc_index && inserting_) {
        image.SetRecordID(manager_->Header().LastAutoInc + 1);
        break;
      }
      if (RecordIdOf(phys) != image.RecordID()) {
        throw EEasyDatasetError("TEasyDataSet." + std::string(operation) +
                                " - key violation.\r\nTable name = \"" + table_name_ +
                                "\".\r\nUnique index name = \"" + header.Name + "\".");
      }
    }
  }
}

void TEasyDataset::WriteHeldBlobs(int32_t record) {
  if (held_blobs_.empty() || !manager_->HasBlobs()) return;
  TBlobStorage& blobs = BlobStorageOf(*manager_);
  for (const auto& [field, data] : held_blobs_) blobs.WriteBLOBValue(data, field, record);
}

bool TEasyDataset::Plain() const {
  return (!filtered_ || (filter_ == nullptr && !OnFilterRecord)) && master_filter_ == nullptr &&
         !ranged_;
}

void TEasyDataset::PostInsert() {
  const int32_t phys = manager_->RecordCount();
  if (manager_->HasBlobs()) {
    manager_->Blobs()->AddRecord();
    WriteHeldBlobs(phys);
  }
  const int32_t pos = manager_->AppendRecord(edit_.data(), current_index_);
  last_posted_id_ = ImageRecordID(manager_->Layout(), edit_.data());
  buffer_ = edit_;
  has_current_ = true;
  if (Plain() && pos >= 0 && pos <= static_cast<int32_t>(list_.size())) {
    list_.insert(list_.begin() + pos, phys);
    positions_stale_ = true;
    position_ = pos;
    list_counter_ = manager_->Header().ChangeCounter;
  } else {
    BuildList();
  }
}

void TEasyDataset::PostEdit() {
  const int32_t id = ImageRecordID(manager_->Layout(), edit_.data());
  int32_t phys = position_ >= 0 && position_ < static_cast<int32_t>(list_.size())
                     ? list_[static_cast<size_t>(position_)]
                     : -1;
  if (phys < 0 || RecordIdOf(phys) != id) phys = FindPhysByRecordID(id);
  if (phys < 0) {
    throw EEasyDatasetError("TEasyDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = -1, result = -1, recCount = " +
                            std::to_string(list_.size()));
  }
  WriteHeldBlobs(phys);
  const int32_t pos = manager_->UpdateRecord(edit_.data(), current_index_, phys);
  last_posted_id_ = id;
  buffer_ = edit_;
  has_current_ = true;
  const bool at_current = position_ >= 0 && position_ < static_cast<int32_t>(list_.size()) &&
                          list_[static_cast<size_t>(position_)] == phys;
  const int32_t old = at_current ? position_ : PositionMap()[static_cast<size_t>(phys)];
  if (Plain() && old >= 0 && pos >= 0 && pos < static_cast<int32_t>(list_.size())) {
    list_.erase(list_.begin() + old);
    list_.insert(list_.begin() + pos, phys);
    positions_stale_ = true;
    position_ = pos;
    list_counter_ = manager_->Header().ChangeCounter;
  } else {
    BuildList();
  }
}

void TEasyDataset::Post() {
  SessionLock session;
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) {
    if (manager_ == nullptr) throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is not open.");
    return;
  }
  if (read_only_) throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is read only.");
  if (manager_ == nullptr) throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is not open.");
  WriteEditBuffer("InternalPost");
  inserting_ = false;
  held_blobs_.clear();
  edit_.clear();
  state_ = DatasetState::Browse;
  ReadCurrent();
  eof_ = bof_ = false;
  NotifyStateChanged();
  NotifyChanged();
}

void TEasyDataset::AppendRecord(const std::vector<Value>& values) {
  SessionLock session;
  CheckBrowseMode();
  if (read_only_) throw EEasyDatasetError("Error in TEasyDataSet.InternalAddRecord - table is read only.");
  std::vector<uint8_t> image = manager_->NewRecordImage();
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    const int32_t field = fields_[i]->FieldNo();
    if (field < 0 || IsBlobFieldType(fields_[i]->DataType())) continue;
    SetFieldValue(manager_->Layout(), manager_->Fields()[static_cast<size_t>(field)], field,
                  image.data(), values[i]);
  }
  edit_ = std::move(image);
  held_blobs_.clear();
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    const int32_t field = fields_[i]->FieldNo();
    if (field < 0 || !IsBlobFieldType(fields_[i]->DataType()) || values[i].IsNull()) continue;
    held_blobs_[field] = values[i].AsText();
    TRecordImage(manager_->Layout(), edit_.data()).SetNull(field, held_blobs_[field].empty());
  }
  inserting_ = true;
  try {
    WriteEditBuffer("InternalAddRecord");
  } catch (...) {
    inserting_ = false;
    held_blobs_.clear();
    edit_.clear();
    throw;
  }
  inserting_ = false;
  held_blobs_.clear();
  edit_.clear();
  ReadCurrent();
  eof_ = bof_ = false;
  NotifyChanged();
  NotifyScrolled();
}

void TEasyDataset::WriteEditBuffer(const char* operation) {
  TDataManagerLock lock(*manager_);
  SyncList();
  TRecordImage image(manager_->Layout(), edit_.data());
  const std::vector<TFieldHeader>& headers = manager_->Fields();
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].Required && image.IsNull(static_cast<int32_t>(i))) {
      throw EEasyDatasetError("Field '" + headers[i].Name + "' must have a value");
    }
  }
  CheckUnique(operation);
  manager_->SetFlushAllowed(false);
  try {
    if (inserting_) {
      PostInsert();
    } else {
      PostEdit();
    }
  } catch (...) {
    manager_->SetFlushAllowed(true);
    throw;
  }
  manager_->SetFlushAllowed(true);
}

void TEasyDataset::Delete() {
  SessionLock session;
  if (read_only_) throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - table is read only.");
  if (manager_ == nullptr) throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - table is not open.");
  if (state_ == DatasetState::Insert) return Cancel();
  Cancel();
  TDataManagerLock lock(*manager_);
  SyncList();
  if (list_.empty() || position_ < 0) {
    throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - no records in table.");
  }
  const int32_t phys = list_[static_cast<size_t>(position_)];
  const int32_t last = manager_->RecordCount() - 1;
  if (manager_->HasBlobs()) manager_->Blobs()->DeleteRecord(phys);
  manager_->aaDeleteRecord(current_index_, phys);
  list_.erase(list_.begin() + position_);
  for (int32_t& entry : list_) {
    if (entry == last) entry = phys;
  }
  positions_stale_ = true;
  if (position_ >= static_cast<int32_t>(list_.size())) position_ = static_cast<int32_t>(list_.size()) - 1;
  list_counter_ = manager_->Header().ChangeCounter;
  ReadCurrent();
  eof_ = list_.empty();
  bof_ = list_.empty();
  NotifyChanged();
}

}  // namespace hintarium
