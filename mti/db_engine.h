#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mti/blob_file.h"
#include "mti/blob_slot.h"
#include "mti/definition_lock.h"
#include "mti/filter_list.h"
#include "mti/index_file.h"
#include "mti/index_set.h"
#include "mti/record_manager.h"
#include "mti/table_definition.h"
#include "mti/table_files.h"

namespace hintarium::mti {

// Results of TmtbDBEng::Open.
enum TableOpenResult {
  kOpenOk = 0,
  kOpenDefinitionLocked = -1,  // the definition file cannot be opened (missing or locked)
  kOpenDefinitionBad = -2,
  kOpenDataFileMissing = -3,
  kOpenIndexFailed = -4,
  kOpenBlobOrChainBad = -5,
  kOpenPositionFailed = -6,
  kOpenRefused = -7,  // the system refuses a file of the table (permission, not a regular file)
};

// Asks whether a record (an image of record size bytes) passes a filter.
using RecordFilter = std::function<bool(const uint8_t* record)>;

// The table engine: opens the table's files, keeps a cursor on the current index inside an
// optional key range, inserts, updates and deletes records keeping the indexes, the free chain,
// the blob file and the filter states consistent, and locates records.
class TmtbDBEng : public TmtbRecMgr {
 public:
  TmtbDBEng();
  ~TmtbDBEng() override;

  // Opens the table named by its definition file; 0 or a negative TableOpenResult. On failure
  // everything opened so far is closed again.
  int Open(const std::string& definition_name, TableOpenMode mode, int retries);
  // Closes the table; a writer's header, free chain, index and blob writes that fail raise
  // the table's error once every file is closed.
  void Close();
  // The files of the next Open go through `io` (the data and blob files).
  void SetFileIo(FileIo& io) { io_ = &io; }
  bool IsOpen() const { return open_; }
  const TableDefinition& Definition() const { return def_; }
  const TableHeaderRecord& Header() const { return header_; }
  // The auto-increment value the next insert gives (a rebuild keeps the stored numbers).
  void SetNextAutoInc(int32_t value) { header_.next_auto_inc = value; }
  // The text of the last engine error.
  const std::string& LastError() const { return last_error_; }
  // After a failed open: "\r\n" and why a file of the family is missing or ambiguous (see
  // TableFiles::MissingFile), for the end of the open's message; "" when every file is there.
  const std::string& MissingFileLine() const { return missing_file_line_; }

  // Field and index information.
  int FieldCount() const { return int(def_.fields.size()); }
  const FieldDef& FieldInfo(int field) const;
  // The attributes a field may carry.
  enum class Attribute { kRequired, kDefault, kMinimum, kMaximum };
  // One attribute of a field, as text: false when absent.
  bool FieldAttribute(int field, Attribute which, std::string* text) const;
  int IndexCount() const { return int(def_.indexes.size()); }
  const IndexDef& IndexInfo(int index) const;
  // Key field names of an index joined by ";".
  std::string IndexFieldNames(int index) const;
  // Name of key field `position` of an index.
  std::string IndexFieldName(int index, int position) const;
  int FindIndex(const std::string& name) const { return def_.FindIndex(name); }
  // Switches the current index: cancels the range and positions on the first record.
  void SetCurrentIndex(int index);
  int CurrentIndex() const { return current_; }

  // The current record image (record size bytes); valid when HasCurrent().
  const uint8_t* CurrentRecord() { return Buf(kCurrentBuf); }
  void PutRecord(const uint8_t* image);
  // Zeroes the current-record buffer and forgets the loaded blob values.
  void InitRecord();
  // Reads the current record again and forgets its loaded blob values (cancel).
  void Reread();
  // Old values := the current buffer.
  void SaveOldValues();
  bool HasCurrent() const { return current_record_ >= 0; }
  int32_t CurrentRecordNumber() const { return current_record_; }
  bool AtBeginning() const { return bof_; }
  bool AtEnd() const { return eof_; }

  void First();
  void Last();
  void Next();
  void Prior();
  // 1-based position of the current record in the range; 0 when there is none.
  int32_t Position() const;
  // Moves by n records (filtered when filtering); returns the number actually moved.
  int32_t MoveBy(int32_t n);
  // Records in the range, or accepted records while filtering.
  int32_t RecordCountInRange();

  // Posts buffer 0 as a new record; returns its record number.
  int32_t Insert();
  // Posts buffer 0 over the current record.
  void Update();
  // Deletes the current record.
  void Delete();
  // True when record r lies in the file and is not free.
  bool RecordExists(int32_t r) { return TmtbRecMgr::RecordExists(r); }
  // Moves to record r when it exists, lies in the range and passes the filter.
  bool GoToRecord(int32_t r);

  // A range on the current index from up to 10 low and 10 high key texts; fields beyond the
  // given texts stay open. "Nil", "Null", "NIL", "NULL" and "" make a field null.
  void SetRange(const std::vector<std::string>& low, const std::vector<std::string>& high);
  void CancelRange();
  bool RangeActive() const { return range_active_; }

  // Removes every record; the table stays open on index 0 with the whole range.
  void EmptyTable();

  // The index Locate would use for these fields (highest number first), or -1.
  int ChooseLocateIndex(const std::vector<int>& fields, bool case_insensitive, bool partial) const;
  // Finds the first record whose `fields` match those of `key` (a record image). The match is
  // copied to `out` (record size bytes); with `move` it becomes the current record. Errors
  // during the search give false.
  bool Locate(const std::vector<int>& fields, const uint8_t* key, bool move, bool case_insensitive,
              int partial_length, int index, uint8_t* out);

  // Filtering: the expression callback's results are cached per record, the record event is
  // asked each time. Switching on needs at least one active callback.
  void SetFilterCallbacks(RecordFilter expression, RecordFilter event);
  void SetFilterActive(bool expression_active, bool event_active);
  void SetFiltering(bool on);
  bool Filtering() const { return filtering_; }
  // Whether the last filtered First, Last, Next or Prior reached a record.
  bool Found() const { return found_; }

  // The blob slot of a field loaded for `record` whose image is `image` (record -1: a new
  // record). nullptr when the table has no blob file or the field is no blob field.
  TBlob* LoadBlob(int field, int32_t record, const uint8_t* image);
  bool HasBlobFile() const { return blob_ != nullptr; }
  TBlobFile* BlobFile() { return blob_.get(); }
  TIndex& IndexAt(int index) { return indexes_.Index(index); }
  // The table's files.
  const TableFiles& Files() const { return *files_; }

 private:
  // Whether every index lists its records in the engine's key order. Inserts find their place by
  // binary search, so a writer must not add to pages another program ordered otherwise.
  bool IndexPagesInOrder();
  // Before the first change of an open: fails with the index damage message when an index is out
  // of order (checked once per open, so that opening stays quick).
  void RequireIndexOrder();
  int OpenSteps(const std::string& definition_name, TableOpenMode mode, int retries);
  // Closes every file; the first failure of a writer's last writes, or "".
  std::string CloseFiles();
  // Whether the open of `path` that just failed was refused by the system rather than for
  // damage; the reason goes into the last error.
  bool Refused(const std::string& path);
  // The table's damage message for a fault of its blob file.
  [[noreturn]] void BlobDamaged(const std::string& fault) const;
  [[noreturn]] void Fail(const std::string& message);
  TIndex& Cur() { return indexes_.Current(); }
  IndexRecordCompare ComparerFor(int index, const uint8_t* key);
  IndexSearchResult SearchIndex(int index, const uint8_t* key);
  void WriteHeader();
  void SetBoundOpen(uint8_t* bound, bool high);
  void RecomputeRange();
  void SetEmpty();
  void MoveToOrdinal(int32_t ordinal);
  void ReadCurrent(int32_t r);
  bool InRange(int32_t ordinal) const;
  int32_t LastOrdinal() const { return first_ordinal_ + range_count_ - 1; }
  // After a change the cursor stays on the changed record when it lies in the range, else it
  // goes to the range's first or last record.
  void PlaceAfterChange();
  // Back to the cursor saved before a failed insert, update or delete; re-reads its record.
  void RestoreAfterFailure();
  void ResetIndexesWith(int32_t r, const uint8_t* image);
  void WriteBlobSlots(int32_t r, const uint8_t* stored, uint8_t* image, bool insert);
  void FreeBlobs(const uint8_t* image);
  void ResetBlobSlots();
  void UpdateBlobOwner(int32_t record, int32_t field, int32_t offset);
  bool CompactDataFile();
  // Filtering.
  bool Accepted(int32_t r, const uint8_t* image);
  // Only the expression filters, so a record's cached state is its whole answer.
  bool ExpressionOnly() const {
    return expression_active_ && expression_ && !(event_active_ && event_);
  }
  // Judges every record of the data file not yet judged, reading only the runs that hold one.
  // Returns the number of records judged by now, or -1 when the file could not be read whole.
  int32_t EvaluateDataFile();
  bool FilteredWalk(int32_t from_ordinal, int direction);
  void FilteredFirst();
  void FilteredLast();
  void FilteredNext();
  void FilteredPrior();
  void FilterCheckAfterChange();
  bool MatchesFields(const std::vector<int>& fields, const uint8_t* key, const uint8_t* rec,
                     bool case_insensitive, int partial) const;

  bool open_ = false;
  bool writable_ = false;
  FileIo* io_ = &SystemFileIo();
  std::string definition_name_;
  TableDefinition def_;
  std::unique_ptr<TableFiles> files_;
  DefinitionLock lock_;
  TMiniTableIndex indexes_;
  int current_ = 0;  // mirrors indexes_.CurrentNumber()
  TableHeaderRecord header_;
  std::unique_ptr<TBlobFile> blob_;
  std::vector<TBlob> slots_;

  // Cursor and range.
  int32_t current_record_ = -1;
  bool bof_ = true, eof_ = true;
  bool range_active_ = false;
  int32_t first_record_ = -1, last_record_ = -1;
  int32_t first_ordinal_ = 0, range_count_ = 0;

  // Filter.
  TFilterList filter_list_;
  bool filtering_ = false, found_ = false;
  RecordFilter expression_, event_;
  bool expression_active_ = false, event_active_ = false;

  std::string last_error_;
  std::string missing_file_line_;
  bool index_order_checked_ = false;
  std::vector<uint8_t> compare_buf_;  // record read by index comparisons
  std::vector<uint8_t> walk_buf_;     // record read by filtered walks and locate
};

}  // namespace hintarium::mti
