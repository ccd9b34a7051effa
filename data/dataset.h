#pragma once

#include <string>
#include <vector>

#include "data/field.h"
#include "data/value.h"

namespace hintarium {

enum class DatasetState { Inactive, Browse, Edit, Insert };

// Options of Locate, combined with |.
enum LocateOption : unsigned { kLocateCaseInsensitive = 1, kLocatePartialKey = 2 };

// Options of a filter expression, combined with |: letter case ignored; a trailing '*' in a
// compared text is an ordinary character instead of "begins with".
enum FilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };

// Told when a dataset moves, changes its data or its state; data-aware controls subscribe.
class DatasetObserver {
 public:
  virtual ~DatasetObserver() = default;
  // The current record changed (navigation).
  virtual void DatasetScrolled() {}
  // Records were added, changed or removed, or the dataset was opened or closed.
  virtual void DatasetChanged() {}
  virtual void DatasetStateChanged() {}
};

// The table interface the viewer and the update use; TMiniTable and TEasyTable provide it.
class Dataset {
 public:
  virtual ~Dataset() = default;

  virtual void Open() = 0;
  // Drops an edit that was not posted.
  virtual void Close() = 0;
  virtual DatasetState State() const = 0;
  bool Active() const { return State() != DatasetState::Inactive; }

  virtual void First() = 0;
  virtual void Last() = 0;
  // From the last record: the record stays current and Eof() becomes true.
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;

  // Records of the table (under a filter: accepted records only).
  virtual int RecordCount() = 0;
  // 1-based position of the current record; 0 when there is none.
  virtual int RecNo() = 0;
  virtual void SetRecNo(int rec_no) = 0;

  virtual int FieldCount() const = 0;
  virtual Field& FieldAt(int index) = 0;
  // Case-insensitive; nullptr when there is no such field.
  Field* FindField(const std::string& name);
  // Case-insensitive; throws "Field '<name>' not found" when there is no such field.
  Field& FieldByName(const std::string& name);

  // Key field names separated by ";", one value per key field. Posts a pending edit first.
  // Found: that record becomes current, true. Not found: false, current record unchanged.
  virtual bool Locate(const std::string& key_fields, const std::vector<Value>& values,
                      unsigned options) = 0;

  virtual void Edit() = 0;
  // Posts a pending edit, then starts an empty new record.
  virtual void Append() = 0;
  // Writes the record and keeps it current.
  virtual void Post() = 0;
  virtual void Cancel() = 0;
  virtual void Delete() = 0;

  void Subscribe(DatasetObserver* observer);
  void Unsubscribe(DatasetObserver* observer);

 protected:
  void NotifyScrolled();
  void NotifyChanged();
  void NotifyStateChanged();

 private:
  std::vector<DatasetObserver*> observers_;
};

}  // namespace hintarium
