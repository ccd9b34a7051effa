/*
 * Implements an in-memory dataset whose records are rows of Values in insertion order, with a
 * cursor index into them and a one-row buffer for editing. Edit and Append fill the buffer, the
 * nested field objects write to it, and Post copies it into the rows; navigation first posts any
 * pending edit or insert. Every cursor move goes through Move, which sends the scroll notice, and
 * the eof/bof flags are set by hand after each move.
 */
#include "data/memory_dataset.h"

#include "data/exception.h"
#include "data/field_names.h"
#include "data/text_codec.h"

namespace hintarium {

// A column of the owning dataset, found by its position index_; it stores no value of its own and
// reads and writes the owner's buffer or current row.
class MemoryDataset::MemoryField : public Field {
 public:
  MemoryField(MemoryDataset& owner, int index, FieldDef def)
      : owner_(owner), index_(index), def_(std::move(def)) {}

  const std::string& Name() const override { return def_.name; }
  FieldKind Kind() const override { return def_.kind; }
  int Size() const override { return def_.size; }

  // In Edit or Insert the value comes from the buffer, so unposted changes show at once; in Browse
  // with no current row (an empty dataset) it reads as null.
  Value GetValue() const override {
    owner_.RequireActive();
    if (owner_.state_ == DatasetState::Edit || owner_.state_ == DatasetState::Insert)
      return owner_.buffer_[index_];
    if (owner_.current_ < 0) return Value();
    return owner_.records_[owner_.current_][index_];
  }

  // Outside Edit and Insert this throws, and that includes a closed dataset; the value is first
  // converted to the column's kind.
  void SetValue(const Value& value) override {
    if (owner_.state_ != DatasetState::Edit && owner_.state_ != DatasetState::Insert) {
      throw Exception("Dataset not in edit or insert mode");
    }
    owner_.buffer_[index_] = Convert(value);
  }

 private:
  // Null passes through unchanged. Anything else is recast through the matching As* reader, so
  // Text("42") in an Integer column is stored as Integer(42), and text that cannot be read as the
  // column's kind throws here before the buffer is touched.
  Value Convert(const Value& value) const {
    if (value.IsNull()) return value;
    switch (def_.kind) {
      case FieldKind::String:
      case FieldKind::Memo:
        return Value::Text(value.AsText());
      case FieldKind::Integer:
      case FieldKind::AutoInc:
        return Value::Integer(value.AsInteger());
      case FieldKind::Float:
      case FieldKind::Currency:
        return Value::Float(value.AsFloat());
      case FieldKind::Boolean:
        return Value::Boolean(value.AsBoolean());
      case FieldKind::Date:
      case FieldKind::Time:
      case FieldKind::DateTime:
        return Value::DateTime(value.AsDateTime());
      case FieldKind::Blob:
      case FieldKind::Bytes:
        return Value::Bytes(value.AsText());
    }
    return value;
  }

  MemoryDataset& owner_;
  int index_;
  FieldDef def_;
};

// Each field gets its column index i, which it later uses to pick its cell in every row.
MemoryDataset::MemoryDataset(std::vector<FieldDef> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    fields_.push_back(
        std::make_unique<MemoryField>(*this, static_cast<int>(i), std::move(fields[i])));
  }
}

MemoryDataset::~MemoryDataset() = default;

// Pads short rows with nulls and drops extra values, so each row holds exactly one Value per
// field. It sends no notification and works even while the dataset is closed.
void MemoryDataset::AddRecord(std::vector<Value> values) {
  values.resize(fields_.size());
  records_.push_back(std::move(values));
}

void MemoryDataset::RequireActive() const {
  if (state_ == DatasetState::Inactive)
    throw Exception("Cannot perform this operation on a closed dataset");
}

// Does nothing when the dataset is already open. Otherwise it goes to the first record, or to no
// record (-1) with eof set when there are none.
void MemoryDataset::Open() {
  if (state_ != DatasetState::Inactive) return;
  state_ = DatasetState::Browse;
  NotifyStateChanged();
  First();
  NotifyChanged();
}

// Clears the buffer, so any unposted edit or insert is lost; the rows themselves are kept for the
// next Open.
void MemoryDataset::Close() {
  if (state_ == DatasetState::Inactive) return;
  state_ = DatasetState::Inactive;
  buffer_.clear();
  current_ = -1;
  eof_ = bof_ = true;
  NotifyStateChanged();
  NotifyChanged();
}

// On an empty dataset the cursor becomes -1 whatever index is asked for.
void MemoryDataset::Move(int index) {
  current_ = records_.empty() ? -1 : index;
  NotifyScrolled();
}

void MemoryDataset::First() {
  RequireActive();
  // A pending edit or insert is posted before the cursor moves; First, Last, Next, Prior, Locate
  // and Append all do the same.
  if (state_ != DatasetState::Browse) Post();
  Move(0);
  eof_ = records_.empty();
  bof_ = true;
}

void MemoryDataset::Last() {
  RequireActive();
  if (state_ != DatasetState::Browse) Post();
  Move(static_cast<int>(records_.size()) - 1);
  // Eof is set even while a record is current, so reading forward from Last stops at once.
  eof_ = true;
  bof_ = records_.empty();
}

void MemoryDataset::Next() {
  RequireActive();
  if (state_ != DatasetState::Browse) Post();
  bof_ = false;
  // From the last row, for example current_ 1 of 2, the check 2 >= 2 holds: the cursor stays put
  // and only eof is raised.
  if (current_ + 1 >= static_cast<int>(records_.size())) {
    eof_ = true;
    return;
  }
  Move(current_ + 1);
  eof_ = false;
}

void MemoryDataset::Prior() {
  RequireActive();
  if (state_ != DatasetState::Browse) Post();
  eof_ = false;
  // Stays on the first row and raises bof; the cursor does not move to -1.
  if (current_ <= 0) {
    bof_ = true;
    return;
  }
  Move(current_ - 1);
  bof_ = false;
}

int MemoryDataset::RecordCount() {
  RequireActive();
  return static_cast<int>(records_.size());
}

int MemoryDataset::RecNo() {
  RequireActive();
  // Record numbers are 1-based, so this gives 0 when there is no current record.
  return current_ + 1;
}

void MemoryDataset::SetRecNo(int rec_no) {
  RequireActive();
  // An out-of-range number is ignored silently and leaves the cursor where it was.
  if (rec_no < 1 || rec_no > static_cast<int>(records_.size())) return;
  Move(rec_no - 1);
  eof_ = bof_ = false;
}

// at() throws std::out_of_range for an index outside the fields.
Field& MemoryDataset::FieldAt(int index) { return *fields_.at(static_cast<size_t>(index)); }

bool MemoryDataset::Locate(const std::string& key_fields, const std::vector<Value>& values,
                           unsigned options) {
  RequireActive();
  if (state_ != DatasetState::Browse) Post();
  std::vector<int> keys;
  // Key names are turned into column indexes by matching the address of the Field that FieldByName
  // returns against each column, so an unknown name throws in FieldByName.
  for (const std::string& name : SplitFieldNames(key_fields)) {
    Field& field = FieldByName(name);
    for (int i = 0; i < FieldCount(); ++i) {
      if (&FieldAt(i) == &field) keys.push_back(i);
    }
  }
  if (keys.size() != values.size())
    throw Exception("Locate: number of key fields and values differ");
  bool ignore_case = options & kLocateCaseInsensitive;
  bool partial = options & kLocatePartialKey;
  for (size_t r = 0; r < records_.size(); ++r) {
    bool match = true;
    for (size_t k = 0; k < keys.size() && match; ++k) {
      const Value& stored = records_[r][keys[k]];
      // A null key matches only a null cell, and a null cell matches only a null key.
      if (values[k].IsNull() || stored.IsNull()) {
        match = values[k].IsNull() && stored.IsNull();
        continue;
      }
      std::string have = stored.AsText();
      std::string want = values[k].AsText();
      // For a partial key the stored text is cut to the key's length before comparing: with the
      // key "QUE", "quest of ages" is compared as "que".
      if (partial && have.size() > want.size()) have.resize(want.size());
      match = ignore_case ? EqualsIgnoreCase(have, want) : have == want;
    }
    // The first matching row in insertion order wins. When nothing matches, the function returns
    // false and the cursor stays where it was.
    if (match) {
      Move(static_cast<int>(r));
      eof_ = bof_ = false;
      return true;
    }
  }
  return false;
}

// Copies the current row into the buffer. On an empty dataset this becomes an Append, and in Edit
// or Insert it does nothing.
void MemoryDataset::Edit() {
  RequireActive();
  if (state_ != DatasetState::Browse) return;
  if (current_ < 0) {
    Append();
    return;
  }
  buffer_ = records_[current_];
  state_ = DatasetState::Edit;
  NotifyStateChanged();
}

void MemoryDataset::Append() {
  RequireActive();
  if (state_ != DatasetState::Browse) Post();
  // The new row is only a buffer of nulls; it joins the rows, at the end, only when it is posted.
  buffer_.assign(fields_.size(), Value());
  state_ = DatasetState::Insert;
  NotifyStateChanged();
}

// In Edit the buffer replaces the current row; in Insert it is appended and becomes current. In
// Browse the call returns without sending any notification.
void MemoryDataset::Post() {
  RequireActive();
  if (state_ == DatasetState::Edit) {
    records_[current_] = buffer_;
  } else if (state_ == DatasetState::Insert) {
    records_.push_back(buffer_);
    current_ = static_cast<int>(records_.size()) - 1;
  } else {
    return;
  }
  state_ = DatasetState::Browse;
  eof_ = bof_ = false;
  NotifyStateChanged();
  NotifyChanged();
}

// Discards the buffer and leaves the cursor where it was; it sends no change notice because the
// rows are untouched.
void MemoryDataset::Cancel() {
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  buffer_.clear();
  state_ = DatasetState::Browse;
  NotifyStateChanged();
}

void MemoryDataset::Delete() {
  RequireActive();
  // Deleting during an insert only drops the unposted row.
  if (state_ == DatasetState::Insert) {
    Cancel();
    return;
  }
  if (current_ < 0) throw Exception("Cannot perform this operation on an empty dataset");
  // A pending edit is dropped without being posted, and the current row is removed.
  state_ = DatasetState::Browse;
  records_.erase(records_.begin() + current_);
  // Deleting the last row moves the cursor to the new last row; deleting the only row leaves it at
  // -1.
  if (current_ >= static_cast<int>(records_.size()))
    current_ = static_cast<int>(records_.size()) - 1;
  eof_ = records_.empty();
  NotifyChanged();
  NotifyScrolled();
}

}  // namespace hintarium
