#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/exception.h"
#include "edb/container/easy_dataset_link.h"
#include "edb/tables/easy_blob_stream.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/easy_field.h"
#include "edb/tables/filter_find.h"
#include "edb/tables/table_client.h"
#include "edb/tables/visible_list.h"

namespace hintarium::edb {

class TEasyDatabase;
class TEasyDatabaseManager;
class TEasyDataManager;
class TEasySession;

// Holds the engine's session lock for a dataset entry point.
class SessionLock {
 public:
  SessionLock();
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
};

// The dataset's own errors (messages without a native code).
class EEasyDatasetError : public Exception {
 public:
  explicit EEasyDatasetError(const std::string& message) : Exception(message) {}
};

// One parsed filter text over one table (made by the filter language).
class TDatasetFilter {
 public:
  virtual ~TDatasetFilter() = default;
  // One flag per physical record number (RecordCount of the table): admitted or not.
  virtual std::vector<bool> Evaluate() = 0;
  // One record image (RecordSize bytes) tested alone.
  virtual bool Matches(const uint8_t* image) = 0;
};

// The .edb engine's dataset over one table's TEasyDataManager. It shows a visible records
// list: the physical numbers of the admitted records in the order of the current index,
// rebuilt whenever the table's ChangeCounter moved, so datasets that share a table see each
// other's changes.
class TEasyDataset : public Dataset, public TEasyTableClient, public TEasyDatasetLink {
 public:
  TEasyDataset();
  ~TEasyDataset() override;
  TEasyDataset(const TEasyDataset&) = delete;
  TEasyDataset& operator=(const TEasyDataset&) = delete;

  // ---- properties ----
  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& name);
  const std::string& DatabaseName() const { return database_name_; }
  // Closes the dataset; a non-empty value clears DatabaseFileName.
  void SetDatabaseName(const std::string& name);
  const std::string& DatabaseFileName() const { return database_file_name_; }
  // Closes the dataset; a non-empty value clears DatabaseName.
  void SetDatabaseFileName(const std::string& file_name);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);  // only while closed
  // The table password (a secret), cut to 255 characters.
  void SetPassword(const std::string& password) { password_ = password.substr(0, 255); }
  bool Encrypted() const;
  void SetEncrypted(bool encrypted) { encrypted_ = encrypted; }
  bool ReadOnly() const { return read_only_; }
  // Closes an open dataset.
  void SetReadOnly(bool read_only);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);  // only while closed
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory);
  bool CacheEnabled() const { return cache_enabled_; }
  void SetCacheEnabled(bool enabled) { cache_enabled_ = enabled; }
  // Open: True when more than one index name begins with "@"; closed: the creation setting.
  bool AutoIndexes() const;
  void SetAutoIndexes(bool auto_indexes) { auto_indexes_ = auto_indexes; }
  // Blob compression level 0-3 (clNone .. clMax): the table's when open.
  uint8_t BLOBCompression() const;
  void SetBLOBCompression(uint8_t level);  // only while closed
  int32_t BLOBBlockSize() const;
  void SetBLOBBlockSize(int32_t size);  // only while closed
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(const std::string& names);
  bool BDELikeFilter() const { return bde_like_filter_; }
  void SetBDELikeFilter(bool on) { bde_like_filter_ = on; }
  std::string CurrentVersion() const { return "6.03 "; }

  // Field and index definitions: filled from the table at open; what CreateTable creates.
  std::vector<TFieldDefinition> FieldDefs;
  std::vector<TIndexDefinition> IndexDefs;

  // ---- filter ----
  const std::string& Filter() const { return filter_text_; }
  void SetFilter(const std::string& text);
  bool Filtered() const { return filtered_; }
  // On an open dataset: parses, rebuilds the list and moves to the first record.
  void SetFiltered(bool filtered);
  unsigned FilterOptions() const { return filter_options_; }
  void SetFilterOptions(unsigned options);
  // Decides per record while Filtered is set; false rejects it.
  std::function<bool(TEasyDataset&)> OnFilterRecord;
  std::function<void(TEasyDataset&)> BeforeScroll;
  std::function<void(TEasyDataset&)> AfterScroll;

  // ---- the dataset contract ----
  void Open() override;
  void Close() override;
  DatasetState State() const override { return state_; }
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override { return eof_; }
  bool Bof() const override { return bof_; }
  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int rec_no) override;
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  Field& FieldAt(int index) override;
  bool Locate(const std::string& key_fields, const std::vector<Value>& values,
              unsigned options) override;
  void Edit() override;
  void Append() override;
  // The same as Append: the new record's place follows from the current index.
  void Insert() { Append(); }
  void Post() override;
  // Appends a record with values in field order (missing ones NULL) in one step, with the
  // checks of Post; the new record becomes current.
  void AppendRecord(const std::vector<Value>& values);
  void Cancel() override;
  void Delete() override;

  // ---- further operations ----
  // The value of `result_fields` (";"-separated) at the record whose key fields equal the
  // values (case and whole value counting); Null when there is none. Several result fields
  // give their values through LookupValues. The current record does not change.
  Value Lookup(const std::string& key_fields, const std::vector<Value>& values,
               const std::string& result_field);
  // Empty when not found.
  std::vector<Value> LookupValues(const std::string& key_fields, const std::vector<Value>& values,
                                  const std::string& result_fields);
  // Find operations: the first, last, next or prior record matching the filter text; plain
  // moves when the text is blank, or when BDELikeFilter is set and Filtered is not.
  bool FindFirst() { return Find(FindMove::kFirst); }
  bool FindLast() { return Find(FindMove::kLast); }
  bool FindNext() { return Find(FindMove::kNext); }
  bool FindPrior() { return Find(FindMove::kPrior); }
  // The result of the last find operation.
  bool Found() const { return found_; }
  // Master-detail link: while the master is active and the current index leads with fields
  // of the master fields' kinds, only records whose leading index fields equal the master's
  // MasterFields (";"-separated) are shown; new records take the master's values.
  void SetMasterSource(Dataset* master);
  Dataset* MasterSource() const { return master_; }
  const std::string& MasterFields() const { return master_fields_; }
  void SetMasterFields(const std::string& fields);
  // The condition text of the link for the master's current record; "" when inactive.
  std::string MasterConditionText();

  // Ranges on the current index: the list holds the records from the first match of the
  // start key to the last match of the end key (leading key fields, one value each).
  void SetRange(const std::vector<Value>& start, const std::vector<Value>& end);
  void CancelRange();
  // Key editing: after SetKey the fields of the current index take the search key (other
  // fields raise ETblException 1086); GotoKey finds an exact match of the fields set,
  // GotoNearest the first record not less. Any other move leaves key editing.
  void SetKey();
  bool GotoKey();
  void GotoNearest();
  bool InSetKey() const { return set_key_; }
  // Exact key search on the current index (leading key fields); found: becomes current.
  bool FindKey(const std::vector<Value>& key);
  // The first record not less than the key (nothing when every record is less).
  void FindNearest(const std::vector<Value>& key);

  // Rebuilds the visible list and re-reads the current record.
  void Refresh();
  // 8 bytes: the record's RecordID, then the bookmark flag; empty without a current record.
  std::string GetBookmark();
  // Goes to the record; a record no longer visible leaves the dataset before the first.
  void GotoBookmark(const std::string& bookmark);
  bool BookmarkValid(const std::string& bookmark);
  int CompareBookmarks(const std::string& a, const std::string& b);
  std::unique_ptr<TEasyBlobStream> CreateBlobStream(TEasyField& field, TBlobStreamMode mode);
  // Engine side: the table's manager while open (else nullptr) and the current index.
  TEasyDataManager* Manager() const { return manager_; }
  int32_t CurrentIndex() const { return current_index_; }

  // ---- used by TEasyField and TEasyBlobStream ----
  Value GetFieldData(const TEasyField& field);
  void SetFieldData(const TEasyField& field, const Value& value);
  std::string ReadBlob(const TEasyField& field);
  void HoldBlob(const TEasyField& field, const std::string& data);
  // ETblException 1085 unless in edit or insert state.
  void RequireEditing() const;

  // ---- TEasyTableClient ----
  bool ClientInMemory() const override { return in_memory_; }
  bool ClientTemporary() const override { return false; }
  bool ClientEncrypted() const override { return encrypted_; }
  std::string ClientPassword() const override { return password_; }
  bool ClientReadOnly() const override { return read_only_; }
  void SetClientReadOnly(bool read_only) override { read_only_ = read_only; }
  bool ClientCacheEnabled() const override { return cache_enabled_; }
  int32_t ClientRecordCacheSize() const override { return record_cache_size_; }
  uint8_t ClientBLOBCompression() const override { return blob_compression_; }
  int32_t ClientBLOBBlockSize() const override { return blob_block_size_; }

  // ---- TEasyDatasetLink ----
  bool LinkReadOnly() const override { return read_only_; }
  void SetLinkReadOnly(bool read_only) override { read_only_ = read_only; }
  bool LinkInMemory() const override { return in_memory_; }
  bool LinkActive() const override { return Active(); }
  void CloseLink() override { Close(); }
  TEasyDatabase* LinkDatabase() const override { return database_; }

 protected:
  // Connects to the database (DatabaseName or DatabaseFileName) through the session; the
  // database manager of it.
  TEasyDatabaseManager& ConnectDatabase();
  void DisconnectDatabase();
  void RequireClosed(const char* what) const;
  // The table's store mode for creating, deleting and renaming.
  uint8_t StoreModeForFiles() const;
  int32_t record_cache_size_ = 1000;
  // After an index was added or deleted: IndexDefs anew, the current index found again by
  // name (index 0 when it is gone), the list rebuilt.
  void IndexesChanged(const std::string& current_name);

 private:
  void CheckOpen(const char* operation) const;
  // Which of the find operations Find runs.
  enum class FindMove { kFirst, kLast, kNext, kPrior };
  bool Find(FindMove which);
  void OpenTableManager();
  void BuildFields();
  void SelectIndex();
  void ParseFilter();
  // Rebuilds the visible list when the table's ChangeCounter moved.
  void SyncList();
  void BuildList();
  // Positions of the physical records in the visible list (-1: not visible).
  const std::vector<int32_t>& PositionMap();
  // The list position of a physical record, or -1.
  int32_t ListPosition(int32_t phys);
  int32_t FindPhysByRecordID(int32_t record_id);
  // Whether OnFilterRecord (while Filtered) admits the record at list position `pos`.
  bool Accepted(int32_t pos);
  // Moves to the first accepted position from `pos` in direction `step`; false if none.
  bool MoveTo(int32_t pos, int step);
  void ReadCurrent();
  void CheckBrowseMode();
  void CheckUnique(const char* operation);
  // Required fields and unique keys of the edit buffer, then the write with flushing held off.
  void WriteEditBuffer(const char* operation);
  void WriteHeldBlobs(int32_t record);
  // No filter text or OnFilterRecord decides the list: it mirrors the current index.
  bool Plain() const;
  void PostInsert();
  void PostEdit();
  void ScrollTo(int32_t phys);
  // The same for a record whose list position `pos` is known.
  void ScrollToPosition(int32_t phys, int32_t pos);
  // Runs `move` between BeforeScroll and AfterScroll and tells the observers.
  void Scroll(const std::function<void()>& move);
  // First/Last/Next/Prior: in browse mode, on the current list, as one scroll.
  void Navigate(const std::function<void()>& move);
  int32_t RecordIdOf(int32_t phys);
  // The record ID stored in a record image.
  static int32_t ImageRecordID(const TRecordLayout& layout, const uint8_t* image);
  // In the visible list and admitted by OnFilterRecord.
  bool VisibleRecord(int32_t phys);
  // Its list position when it is visible, else -1; `hint` is where it may lie in the list.
  int32_t VisiblePosition(int32_t phys, int32_t hint = -1);
  // After a post: puts `phys` at list position `pos` and makes it the current one.
  void PlaceInList(int32_t phys, int32_t pos);
  void FillDefs();
  const uint8_t* ActiveImage() const;
  std::vector<int32_t> KeyFieldNumbers(const std::vector<std::string>& names) const;
  class MasterLink;
  void MasterMoved();
  bool MasterLinkActive();
  // A record image holding the values in the current index's leading key fields.
  std::vector<uint8_t> KeyImage(const std::vector<Value>& values);
  // First position in the current index array not less (upper: greater) than the key.
  int32_t KeyBound(const std::vector<uint8_t>& image, int32_t parts, bool upper);
  // Moves to the first visible record matching the key (exact) or not less than it.
  bool GotoKeyImage(const std::vector<uint8_t>& image, int32_t parts, bool exact);
  void SetKeyField(const TEasyField& field, const Value& value);
  // The physical number of the first visible match, or -1; `position` gets its list position.
  int32_t LocateRecord(const std::string& key_fields, const std::vector<Value>& values,
                       bool case_insensitive, bool partial, int32_t& position);

  std::string table_name_, database_name_, database_file_name_, session_name_, password_;
  bool encrypted_ = false, read_only_ = false, exclusive_ = false, in_memory_ = false;
  bool cache_enabled_ = true, auto_indexes_ = false, bde_like_filter_ = false;
  uint8_t blob_compression_ = 0;
  int32_t blob_block_size_ = 512;
  std::string index_name_, index_field_names_;
  std::string filter_text_;
  bool filtered_ = false;
  unsigned filter_options_ = 0;

  TEasySession* session_ = nullptr;
  TEasyDatabase* database_ = nullptr;
  TEasyDatabaseManager* database_manager_ = nullptr;
  TEasyDataManager* manager_ = nullptr;
  DatasetState state_ = DatasetState::Inactive;
  std::vector<std::unique_ptr<TEasyField>> fields_;
  int32_t current_index_ = 0;
  std::unique_ptr<TDatasetFilter> filter_;

  TVisibleList list_;         // visible records: physical numbers
  int32_t position_ = -1;     // -1: before the first
  int32_t list_counter_ = 0;  // ChangeCounter the list was built at
  int nesting_ = 0;           // delays list rebuilds while above 0
  bool eof_ = true, bof_ = true;

  std::vector<uint8_t> buffer_;  // current record's image
  bool has_current_ = false;
  std::vector<uint8_t> edit_;  // the record being edited or inserted
  bool inserting_ = false;
  std::map<int32_t, std::string> held_blobs_;
  int32_t last_posted_id_ = 0;
  Dataset* master_ = nullptr;
  std::string master_fields_;
  std::unique_ptr<MasterLink> master_link_;
  std::unique_ptr<TDatasetFilter> master_filter_;
  std::string master_text_;
  bool set_key_ = false;
  std::vector<uint8_t> key_buffer_;
  int32_t key_parts_ = 0;
  bool ranged_ = false;
  std::vector<Value> range_start_, range_end_;
  TFindCursor find_cursor_;
  int32_t find_counter_ = -1;  // ChangeCounter the find cursor collected at
  std::string find_text_;      // filter text it collected for
  bool found_ = false;
};

}  // namespace hintarium::edb
