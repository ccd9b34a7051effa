#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "mti/database_error.h"
#include "mti/expr_filter.h"
#include "mti/iface.h"
#include "mti/mini_field.h"

namespace hintarium::mti {

struct TBlob;

// An index as the dataset reports it.
struct MiniIndexDef {
  std::string name;
  std::string fields;  // key field names joined by ";"
  bool primary = false, descending = false, case_insensitive = false;
};

// The dataset over one .mti table: the dataset contract on top of the engine.
class TMiniTable : public Dataset {
 public:
  using Bookmark = int32_t;  // the data-file record number
  using RecordFilterHandler = std::function<bool(TMiniTable&)>;

  TMiniTable();
  ~TMiniTable() override;

  // Name of the definition file (at most 255 characters); only while closed. A different name
  // clears IndexName.
  void SetTableName(const std::string& name);
  const std::string& TableName() const { return table_name_; }
  // Open without write access; only while closed.
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  // Extra attempts to open the definition file, 200 milliseconds apart.
  void SetOpenRetryCount(int count) { retry_count_ = count; }
  int OpenRetryCount() const { return retry_count_; }
  // Design-time opens share the definition file with every other opener and never write.
  void SetDesignTime(bool design_time) { design_time_ = design_time; }
  // Name of the current index; empty selects index 0.
  std::string IndexName() const;
  void SetIndexName(const std::string& name);
  std::string About() const { return about_; }
  void SetAbout(const std::string& about) { about_ = about; }

  // Dataset contract.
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
  int FieldCount() const override { return int(fields_.size()); }
  Field& FieldAt(int index) override;
  bool Locate(const std::string& key_fields, const std::vector<Value>& values,
              unsigned options) override;
  void Edit() override;
  void Append() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;

  // True when the table was opened for writing and ReadOnly is false.
  bool CanModify() const;
  // Values of `result_fields` (";"-separated) at the first match; empty when nothing matches.
  // Never moves the cursor.
  std::vector<Value> Lookup(const std::string& key_fields, const std::vector<Value>& values,
                            const std::string& result_fields);
  // Removes every record; the table stays open.
  void EmptyTable();
  // A range on the current index from key texts (at most 10 each); fields beyond them stay open.
  void SetRange(const std::vector<std::string>& low, const std::vector<std::string>& high);
  void CancelRange();
  std::vector<MiniIndexDef> IndexDefs() const;

  Bookmark GetBookmark() const { return record_number_; }
  bool BookmarkValid(Bookmark bookmark);
  // 0 for the same record, 1 otherwise.
  int CompareBookmarks(Bookmark a, Bookmark b) const;
  // Raises "The bookmarked record is unavailable or deleted" when it cannot be reached.
  void GotoBookmark(Bookmark bookmark);

  // Filtering by an event (OnFilterRecord) and by an expression evaluator; the record being
  // judged is what the fields read while a handler runs. The parsed Filter text takes the
  // evaluator's place while it is not empty.
  void SetOnFilterRecord(RecordFilterHandler handler);
  void SetExpressionFilter(RecordFilterHandler evaluator);
  // Switching on parses the Filter text; a text that fails raises and the dataset stays as it was.
  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }
  // The filter expression, such as "System = 'PC' and Titel <> 'Doom*'". While open and
  // filtered a change is parsed at once; a text that fails is replaced by the previous one and
  // the error raised.
  void SetFilter(const std::string& text);
  const std::string& Filter() const { return filter_text_; }
  // foCaseInsensitive and foNoPartialCompare, combined with |.
  void SetFilterOptions(unsigned options);
  unsigned FilterOptions() const { return filter_options_; }
  // Move to the first, next, prior or last record the filter accepts, also while Filtered is
  // false; true when one was reached.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  // Called with the message of an error raised inside a filter handler (the record counts as
  // rejected); the application's exception handler by default ignores it.
  void SetFilterErrorHandler(std::function<void(const std::string&)> handler) {
    filter_error_ = std::move(handler);
  }

  // Master-detail link: on every change of `master`, a range whose bounds are the values of
  // `master_fields` (";"-separated) on the leading fields of the current index; new records
  // receive those values. nullptr removes the link and cancels the range. The master must
  // outlive the link.
  void SetMasterSource(Dataset* master, const std::string& master_fields);
  Dataset* MasterSource() const { return master_; }
  const std::string& MasterFields() const { return master_fields_; }

  TmtbIFace& Interface() { return iface_; }
  const TmtbDBEng& Engine() const { return iface_.Engine(); }

 private:
  friend class TMiniField;
  friend class TBlobStream;

  void CheckActive() const;
  void CheckBrowseMode();
  void CheckCanModify() const;
  void SetState(DatasetState state);
  // Takes the engine's current record into the active buffer.
  void Sync();
  void ApplyDefaults();
  void ApplyFilter();
  // Parses the Filter text against the fields; raises its error.
  void PrepareFilter();
  bool HasExpression() const { return expr_.Active() || bool(expression_filter_); }
  bool FindRecord(bool restart, bool forward);
  // Runs a filter callback on a record image; an error it raises is reported and the record
  // taken as `rejected_on_error` says.
  template <typename Evaluate>
  bool RunFilter(Evaluate evaluate, const uint8_t* image, bool rejected_on_error);
  std::vector<TMiniField*> KeyFields(const std::string& key_fields);
  bool Search(const std::string& key_fields, const std::vector<Value>& values, unsigned options,
              bool move, std::vector<uint8_t>* found);
  // The record the fields read and write now; nullptr when there is none.
  const uint8_t* ActiveImage() const;
  uint8_t* EditImage();
  // The blob slot of a field for the active record.
  TBlob* BlobSlot(const TMiniField& field);
  // A field was written: the record counts as modified.
  void FieldChanged();
  // The master moved or changed: set or cancel the detail range.
  void MasterChanged();
  std::vector<std::string> MasterValues();

  // Forwards the master's notifications.
  struct MasterLink : DatasetObserver {
    TMiniTable* detail = nullptr;
    void DatasetScrolled() override { detail->MasterChanged(); }
    void DatasetChanged() override { detail->MasterChanged(); }
  };

  TmtbIFace iface_;
  std::string table_name_;
  bool read_only_ = false;
  bool design_time_ = false;
  int retry_count_ = 0;
  std::string index_name_;
  std::string about_ = "V5.2";

  DatasetState state_ = DatasetState::Inactive;
  bool writable_ = false;
  bool bof_ = true, eof_ = true;
  bool modified_ = false;
  std::vector<uint8_t> buffer_;  // the active record image
  int32_t position_ = 0;         // position in the range; -1 for a new record
  int32_t record_number_ = -1;   // the bookmark; -1 for none or a new record
  int32_t cancel_record_ = -1;
  const uint8_t* filter_image_ = nullptr;  // record judged by a filter or found by Lookup
  std::vector<std::unique_ptr<TMiniField>> fields_;

  bool filtered_ = false;
  RecordFilterHandler on_filter_record_, expression_filter_;
  std::string filter_text_;
  unsigned filter_options_ = 0;
  TExprFilter expr_{*this};
  std::function<void(const std::string&)> filter_error_;

  Dataset* master_ = nullptr;
  std::string master_fields_;
  MasterLink master_link_;
};

}  // namespace hintarium::mti
