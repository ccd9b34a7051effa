// The dataset's field data, edit, insert, post and delete.
#include <mutex>

#include "data/field_names.h"
#include "edb/container/tbl_exception.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/easy_dataset.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/locked_record.h"
#include "edb/tables/record_fields.h"

namespace hintarium::edb {

// Picks the image that field reads use: the search key while key editing, the edit buffer in Edit
// or Insert, else the current record's image. It returns nullptr when browsing with no current
// record, and GetFieldData turns that into a Null value.
const uint8_t* TEasyDataset::ActiveImage() const {
  if (set_key_) return key_buffer_.data();
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return edit_.data();
  return has_current_ ? buffer_.data() : nullptr;
}

void TEasyDataset::RequireEditing() const {
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) throw ETblException(1085);
}

// A negative FieldNo is the RecordID, read from the image. Other non-blob fields are decoded
// straight from the image. A blob field checks the image's null flag first, then reads through
// ReadBlob. Empty blob data reads as Null, so an empty memo never comes back as empty text.
Value TEasyDataset::GetFieldData(const TEasyField& field) {
  const uint8_t* image = ActiveImage();
  if (image == nullptr) return Value();
  const TRecordLayout& layout = manager_->Layout();
  if (field.FieldNo() < 0) return Value::Integer(ImageRecordID(layout, image));
  const TFieldHeader& header = manager_->Fields()[static_cast<size_t>(field.FieldNo())];
  if (!IsBlobFieldType(header.DataType))
    return GetFieldValue(layout, header, field.FieldNo(), image);
  // The const_cast only serves TRecordImage's constructor; only IsNull is called on it here.
  if (TRecordImage(layout, const_cast<uint8_t*>(image)).IsNull(field.FieldNo())) return Value();
  std::string data = ReadBlob(field);
  if (data.empty()) return Value();
  return header.DataType == eftMemo || header.DataType == eftFmtMemo ? Value::Text(data)
                                                                     : Value::Bytes(data);
}

// Data held by HoldBlob for the pending edit comes first, so a blob set but not yet posted reads
// back its new value. In Insert there is no stored record, so an unheld blob reads "". In Browse
// the list is synced first, so position_ indexes the current list.
std::string TEasyDataset::ReadBlob(const TEasyField& field) {
  auto held = held_blobs_.find(field.FieldNo());
  if (held != held_blobs_.end()) return held->second;
  if (manager_ == nullptr || state_ == DatasetState::Insert || !manager_->HasBlobs()) return "";
  if (state_ == DatasetState::Browse) SyncList();
  if (position_ < 0 || position_ >= static_cast<int32_t>(list_.size())) return "";
  std::string value;
  BlobStorageOf(*manager_).ReadBLOBValue(value, field.FieldNo(),
                                         list_[static_cast<size_t>(position_)]);
  return value;
}

// Keeps the data under its field number until WriteHeldBlobs stores it at post. An empty value
// marks the field null in the edit buffer, so a Required blob set to "" fails the check in
// WriteEditBuffer.
void TEasyDataset::HoldBlob(const TEasyField& field, const std::string& data) {
  RequireEditing();
  held_blobs_[field.FieldNo()] = data;
  TRecordImage(manager_->Layout(), edit_.data()).SetNull(field.FieldNo(), data.empty());
}

// While SetKey is active, the value goes to the key buffer instead. Otherwise the dataset must be
// editing (1085). Writes to the RecordID are ignored, and a Null blob is held as empty data, which
// HoldBlob marks null.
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
  // A closed dataset throws, and Edit or Insert state is left as it is. With no current record
  // after the sync, Edit starts an Append instead. Otherwise the edit buffer starts as a copy of
  // the current image, with no held blobs.
  SessionLock session;
  if (state_ == DatasetState::Inactive) {
    throw EEasyDatasetError("Cannot perform this operation on a closed dataset");
  }
  if (state_ != DatasetState::Browse) return;
  // The list is synced first, so changes made by other datasets sharing the table are seen before
  // the current record is copied.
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
  // The k-th master field name fills the k-th field of the current index, matched by position, not
  // by name. RecordID index fields (-1) are skipped.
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
  // Outside Edit and Insert this does nothing. Otherwise it drops the edit buffer and held blobs,
  // re-reads the current record and reports both a state change and a scroll.
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  held_blobs_.clear();
  edit_.clear();
  inserting_ = false;
  state_ = DatasetState::Browse;
  ReadCurrent();
  NotifyStateChanged();
  NotifyScrolled();
}

// For each primary or unique index, the edit buffer's key is binary-searched to the first entry
// not less than it, then the equal entries are walked. An equal key on a record with another
// RecordID throws a key violation. The record being edited (same ID) passes, e.g. editing ID 7
// whose key only matches its own entry.
void TEasyDataset::CheckUnique(const char* operation) {
  TIndexList& list = IndexListOf(*manager_);
  TRecordImage image(manager_->Layout(), edit_.data());
  for (int32_t i = 0; i < list.IndexCount(); ++i) {
    const TIndexHeader& header = list.Header(i);
    if ((header.Options & (kEdbIndexPrimary | kEdbIndexUnique)) == 0) continue;
    // An index whose only field is -1 is keyed on the RecordID.
    const bool autoinc_index = header.FieldCount() == 1 && header.FieldNumbers[0] == -1;
    // No record holds a RecordID above LastAutoInc: nothing to search for a new one.
    if (autoinc_index && inserting_ && image.RecordID() > manager_->Header().LastAutoInc) continue;
    const TIndexKey& key = list.Key(i);
    std::vector<uint8_t> search = key.Extract(edit_.data());
    const std::vector<int32_t>& array = list.Array(i);
    int32_t lo = 0, hi = static_cast<int32_t>(array.size());
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (key.Compare(list.KeyAt(i, mid), search.data()) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (int32_t j = lo; j < static_cast<int32_t>(array.size()); ++j) {
      const int32_t phys = array[static_cast<size_t>(j)];
      if (key.Compare(list.KeyAt(i, j), search.data()) != 0) break;
      // On insert, a clash on the RecordID index does not throw. The new record's RecordID becomes
      // LastAutoInc + 1 instead, e.g. 42 when LastAutoInc is 41. This writes into edit_, so later
      // indexes extract their keys from the changed image.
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

// Each held value is written to the blob store under the given physical record number. Nothing
// happens when nothing is held or the table has no blobs.
void TEasyDataset::WriteHeldBlobs(int32_t record) {
  if (held_blobs_.empty() || !manager_->HasBlobs()) return;
  TBlobStorage& blobs = BlobStorageOf(*manager_);
  for (const auto& [field, data] : held_blobs_) blobs.WriteBLOBValue(data, field, record);
}

bool TEasyDataset::Plain() const {
  // A filter text that is set while Filtered is off still counts as plain. Only a plain list can
  // be patched in place after a post; any other list is rebuilt.
  return (!filtered_ || (filter_ == nullptr && !OnFilterRecord)) && master_filter_ == nullptr &&
         !ranged_;
}

void TEasyDataset::PostInsert() {
  // The new record takes the next physical number, the current RecordCount. Its blob slot is added
  // and the held blobs are written before AppendRecord stores the image.
  const int32_t phys = manager_->RecordCount();
  if (manager_->HasBlobs()) {
    manager_->Blobs()->AddRecord();
    WriteHeldBlobs(phys);
  }
  const int32_t pos = manager_->AppendRecord(edit_.data(), current_index_);
  last_posted_id_ = ImageRecordID(manager_->Layout(), edit_.data());
  buffer_ = edit_;
  has_current_ = true;
  // AppendRecord gives the position in the current index. In a plain list, a position from 0 to
  // size inclusive places the record directly; size appends it, e.g. position 5 in a 5-entry list.
  if (Plain() && pos >= 0 && pos <= static_cast<int32_t>(list_.size())) {
    PlaceInList(phys, pos);
  } else {
    BuildList();
  }
}

void TEasyDataset::PostEdit() {
  // The physical record is the one at position_ when its RecordID matches the edit buffer's, else
  // it is searched by RecordID. When no record holds that ID, this throws.
  const int32_t id = ImageRecordID(manager_->Layout(), edit_.data());
  int32_t phys = position_ >= 0 && position_ < static_cast<int32_t>(list_.size())
                     ? list_[static_cast<size_t>(position_)]
                     : -1;
  if (phys < 0 || RecordIdOf(phys) != id) phys = FindPhysByRecordID(id);
  if (phys < 0) {
    throw EEasyDatasetError(
        "TEasyDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = -1, result = -1, "
        "recCount = " +
        std::to_string(list_.size()));
  }
  WriteHeldBlobs(phys);
  const int32_t pos = manager_->UpdateRecord(edit_.data(), current_index_, phys);
  last_posted_id_ = id;
  buffer_ = edit_;
  has_current_ = true;
  const bool at_current = position_ >= 0 && position_ < static_cast<int32_t>(list_.size()) &&
                          list_[static_cast<size_t>(position_)] == phys;
  // When the record is not at position_, PositionMap gives its old list position. A -1 there means
  // it was not visible, which forces a rebuild.
  const int32_t old = at_current ? position_ : PositionMap()[static_cast<size_t>(phys)];
  // The list keeps its length, since one entry is erased and one placed, so the new position must
  // be below the current size.
  if (Plain() && old >= 0 && pos >= 0 && pos < static_cast<int32_t>(list_.size())) {
    list_.Erase(old);
    PlaceInList(phys, pos);
  } else {
    BuildList();
  }
}

void TEasyDataset::Post() {
  SessionLock session;
  // Outside Edit and Insert, Post does nothing beyond failing on a closed table. Read-only is
  // tested before the open check.
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) {
    if (manager_ == nullptr)
      throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is not open.");
    return;
  }
  if (read_only_)
    throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is read only.");
  if (manager_ == nullptr)
    throw EEasyDatasetError("Error in TEasyDataSet.InternalPost - table is not open.");
  // If the write throws, the state, edit buffer and held blobs stay as they were, so the record
  // can be corrected and posted again, or cancelled.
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

// Values pair with fields_ by position, and extra values are ignored. Non-blob values go into a
// fresh image. Non-null blob values are held, while null ones leave the field as NewRecordImage
// made it.
void TEasyDataset::AppendRecord(const std::vector<Value>& values) {
  SessionLock session;
  CheckBrowseMode();
  if (read_only_)
    throw EEasyDatasetError("Error in TEasyDataSet.InternalAddRecord - table is read only.");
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
  // The state never becomes Insert. inserting_ is set only around the write, and on failure all
  // pending data is dropped before the rethrow.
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
  // The manager lock covers the sync, the checks and the write, so the list and the index arrays
  // cannot change in between. Any null Required field throws before anything is written.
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
  // Flushing stays off during the insert or update and is turned back on whether it succeeds or
  // throws.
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
  if (read_only_)
    throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - table is read only.");
  if (manager_ == nullptr)
    throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - table is not open.");
  // In Insert, deleting only discards the new record. Otherwise Cancel ends an edit without
  // posting it before the current list record is removed.
  if (state_ == DatasetState::Insert) return Cancel();
  Cancel();
  TDataManagerLock lock(*manager_);
  SyncList();
  if (list_.empty() || position_ < 0) {
    throw EEasyDatasetError("Error in TEasyDataSet.InternalDelete - no records in table.");
  }
  const int32_t phys = list_[static_cast<size_t>(position_)];
  // Taken before the delete, since the deletion changes the record count.
  const int32_t last = manager_->RecordCount() - 1;
  if (manager_->HasBlobs()) manager_->Blobs()->DeleteRecord(phys);
  manager_->aaDeleteRecord(current_index_, phys);
  list_.Deleted(position_, last, phys);
  // The position is clamped to the new last entry. Deleting the only record leaves position -1 and
  // both Eof and Bof set.
  if (position_ >= static_cast<int32_t>(list_.size()))
    position_ = static_cast<int32_t>(list_.size()) - 1;
  // Marks the patched list as current at the new ChangeCounter, so SyncList does not rebuild it
  // for this dataset's own delete.
  list_counter_ = manager_->Header().ChangeCounter;
  ReadCurrent();
  eof_ = list_.empty();
  bof_ = list_.empty();
  NotifyChanged();
}

}  // namespace hintarium::edb
