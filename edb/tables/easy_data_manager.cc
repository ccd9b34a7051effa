/*
 * Manages one table's files for every dataset connected to it: .dat for records, .idx, and, for
 * tables with blob fields, .bif and .bdf. The first ConnectDataset fixes password, cache settings
 * and store mode and opens the table; later datasets must agree with them. Opening checks the
 * header, cuts surplus bytes and builds a paged record cache whose loader reads .dat and overlays
 * images still waiting in the write log; it then loads blob headers and indexes and converts old
 * versions. Flushes write logged records before the headers that count them. Encrypted records
 * carry a CRC text that is checked when they are decoded.
 */
#include "edb/tables/easy_data_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/exception.h"
#include "data/text_codec.h"
#include "edb/container/abstract_file.h"
#include "edb/container/database_manager.h"
#include "edb/container/hash.h"
#include "edb/container/password_block.h"
#include "edb/tables/field_types.h"
#include "edb/tables/index_list.h"
#include "edb/tables/system_info.h"

namespace hintarium::edb {

namespace {

// Where a new blob header image is written before it replaces the table's ".bif".
constexpr const char* kBifAside = ".bif.new";

// Two decimals with "." whatever the locale.
std::string TwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Computed in 64 bits so large tables do not overflow: a header of 300, record 1,000,000 and
// 3000-byte records give 3,000,000,300, which CheckedOffset then rejects.
int64_t FileOffset(int32_t header_size, int32_t record, int32_t record_size) {
  return int64_t{header_size} + int64_t{record} * record_size;
}

// File positions and sizes are passed as int32_t, so any offset that is negative or beyond
// INT32_MAX raises instead of wrapping.
int32_t CheckedOffset(int64_t offset) {
  if (offset < 0 || offset > INT32_MAX) {
    throw Exception("Error in TEasyDataManager - table file exceeds 2 GB.");
  }
  return static_cast<int32_t>(offset);
}

}  // namespace

// kOpenOk and any code not listed fall through to the generic message.
std::string OpenResultMessage(TOpenResult code, const std::string& table_name) {
  const std::string quoted = "\"" + table_name + "\"";
  switch (code) {
    case kOpenNoTable:
      return "TEasyDataset.OpenTable - table " + quoted + " does not exist.";
    case kOpenFilesMissing:
      return "TEasyDataset.OpenTable - table " + quoted +
             " does not exist or some files of table are missed or locked.";
    case kOpenBadBlobHeaders:
      return "TEasyDataset.OpenTable - table " + quoted + " has a corrupted blob headers.";
    case kOpenInvalidPassword:
      return "TEasyDataset.OpenTable - invalid password.";
    case kOpenNoPassword:
      return "TEasyDataset.OpenTable - no password specified.";
    default:
      return "TEasyDataset.OpenTable - error.";
  }
}

// database_manager must not be null, since its Location is read here. The index and blob helpers
// are built with a reference back to this manager.
TEasyDataManager::TEasyDataManager(const std::string& table_name,
                                   TEasyDatabaseManager* database_manager)
    : table_name_(table_name),
      database_manager_(database_manager),
      database_identity_(database_manager->Location()) {
  indexes_ = NewTableIndexes(*this);
  blobs_ = NewTableBlobs(*this);
}

TEasyDataManager::~TEasyDataManager() {
  if (open_) {
    try {
      // A throw from CloseTable is swallowed. FreeOpenState still runs, because CloseTable can
      // raise before freeing, as it does on a blob count mismatch.
      CloseTable();
    } catch (const std::exception&) {
      // Released through ReleaseIfUnused, the close has already run and raised.
      FreeOpenState();
    }
  }
}

void TEasyDataManager::Lock() {
  lock_.lock();
  // The depth counts nested holds of the lock. Guarded methods call one another, for example
  // ConnectDataset calling OpenTable.
  ++lock_depth_;
}

void TEasyDataManager::Unlock() {
  --lock_depth_;
  lock_.unlock();
}

// ---- datasets ----------------------------------------------------------------------------

TOpenResult TEasyDataManager::ConnectDataset(TEasyTableClient& dataset) {
  TDataManagerLock guard(*this);
  // Only a table already open with datasets has modes to conflict with; the first dataset sets
  // them.
  if (open_ && !datasets_.empty()) {
    if (dataset.ClientInMemory() != (store_mode_ == kTableStoreInMemory)) {
      throw Exception(
          "TEasyDataManager.ConnectDataset - Cannot open dataset in both InMemory and other "
          "modes.");
    }
    if (dataset.ClientTemporary() && store_mode_ != kTableStoreTemporary) {
      throw Exception(
          "TEasyDataManager.ConnectDataset - Cannot open dataset in both Temporary and other "
          "modes.");
    }
  }
  datasets_.push_back(&dataset);
  // A later dataset only joins. Its password is cut to kMaxPasswordLength before comparing, an
  // unencrypted client skips the check, and a table found read-only makes the client read-only
  // too.
  if (datasets_.size() > 1) {
    std::string password = dataset.ClientPassword().substr(0, kMaxPasswordLength);
    if (dataset.ClientEncrypted() && password != password_) {
      datasets_.pop_back();
      throw Exception("TEasyDataManager.ConnectDataset - Inavlid password for table \"" +
                      table_name_ + "\"");
    }
    if (forced_read_only_) dataset.SetClientReadOnly(true);
    return kOpenOk;
  }
  // The first dataset's settings become the table's.
  cache_size_ = dataset.ClientRecordCacheSize();
  password_ = dataset.ClientPassword().substr(0, kMaxPasswordLength);
  // Dropping the cipher makes Cipher() key itself from this password on next use.
  cipher_.reset();
  cache_enabled_ = dataset.ClientCacheEnabled();
  read_only_ = dataset.ClientReadOnly();
  TOpenResult result;
  try {
    // At this point the list holds only this dataset, so the store mode is its own.
    store_mode_ = DetectFileStoreMode();
    result = OpenTable();
  } catch (...) {
    // The dataset is taken out of the list on every failure, so a failed connect leaves the
    // manager as it was.
    datasets_.pop_back();
    throw;
  }
  if (result != kOpenOk) {
    datasets_.pop_back();
    return result;
  }
  if (forced_read_only_) {
    read_only_ = true;
    dataset.SetClientReadOnly(true);
  }
  return kOpenOk;
}

// Walks the datasets in order. Once a temporary one is seen, any later non-temporary one raises,
// so [normal, temporary] gives temporary but [temporary, normal] throws. Without a temporary
// dataset, mixing in-memory and normal raises.
uint8_t TEasyDataManager::DetectFileStoreMode() const {
  if (datasets_.empty()) {
    throw Exception(
        "TEasyDataManager.DetectFileStoreMode - there is no datasets, datasetList.count = 0");
  }
  bool temporary = false, in_memory = false, other = false;
  for (const TEasyTableClient* dataset : datasets_) {
    if (dataset->ClientTemporary()) {
      temporary = true;
    } else if (temporary) {
      throw Exception(
          "TEasyDataManager.DetectFileStoreMode - more then one dataset was opened in temporary "
          "mode!");
    } else if (dataset->ClientInMemory()) {
      in_memory = true;
    } else {
      other = true;
    }
  }
  if (temporary) return kTableStoreTemporary;
  if (in_memory && other) {
    throw Exception(
        "TEasyDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not "
        "InMemory modes.");
  }
  return in_memory ? kTableStoreInMemory : kTableStoreNormal;
}

// ---- open --------------------------------------------------------------------------------

void TEasyDataManager::ResetState() {
  // Everything that was read from the previous open is dropped. The header size falls back to that
  // of a default header's version, and the blob block size to 512.
  header_ = TTableHeader();
  header_.AutoIncFieldName.clear();
  fields_.clear();
  layout_ = TRecordLayout();
  header_size_ = TableHeaderFixedSize(header_.Version);
  has_blobs_ = false;
  blob_block_size_ = 512;
  forced_read_only_ = false;
  cache_.reset();
  log_.reset();
}

TAbstractFile* TEasyDataManager::OpenOneFile(const std::string& extension, bool create,
                                             bool may_create) {
  // The file is opened first with the table's flags. If that fails and may_create is set, it is
  // opened again created and writable. It raises when both attempts fail.
  TAbstractFile* file = nullptr;
  try {
    file = database_manager_->OpenFile(FileName(extension), store_mode_, read_only_, false, create);
  } catch (const std::exception&) {
    if (!may_create) file = nullptr;
  }
  if (file == nullptr && may_create) {
    try {
      file = database_manager_->OpenFile(FileName(extension), store_mode_, false, false, true);
    } catch (const std::exception&) {
      file = nullptr;
    }
  }
  if (file == nullptr) {
    throw Exception("TEasyDataManager.OpenFiles - can not open file \"" + FileName(extension) +
                    "\", bCreated = " + (create ? "1" : "0") +
                    ", ReadOnly = " + (read_only_ ? "1" : "0"));
  }
  // A file that the store only grants read-only makes the whole table read-only. The forced flag
  // passes this on to datasets that connect later.
  if (file->ReadOnly() && !read_only_) {
    read_only_ = true;
    forced_read_only_ = true;
  }
  return file;
}

void TEasyDataManager::OpenFiles(bool create) {
  // .dat is opened and read first, because its header decides whether blob files exist. A missing
  // .idx may be created when an existing table is opened writable.
  dat_ = OpenOneFile(".dat", create, false);
  idx_ = OpenOneFile(".idx", create, !create && !read_only_);
  if (!create) ReadTableHeader();
  if (create || has_blobs_) {
    // A .bif replacement cut short is completed before .bif is opened.
    if (!read_only_) FinishBifSwap();
    bif_ = OpenOneFile(".bif", create, false);
    bdf_ = OpenOneFile(".bdf", create, false);
  }
}

// Completes a ReplaceBifFile that was cut short. If .bif still exists, the old one was never
// deleted, so the aside copy is dropped. If only the aside copy exists, the rename is done now.
void TEasyDataManager::FinishBifSwap() {
  if (!database_manager_->FileExists(FileName(kBifAside), store_mode_)) return;
  if (database_manager_->FileExists(FileName(".bif"), store_mode_)) {
    database_manager_->DeleteFile(FileName(kBifAside), store_mode_);
  } else {
    database_manager_->RenameFile(FileName(kBifAside), FileName(".bif"), store_mode_);
  }
}

void TEasyDataManager::ReplaceBifFile(const std::vector<uint8_t>& bytes) {
  // Normal tables follow the database manager's store mode; temporary and in-memory tables keep
  // their own.
  uint8_t mode = store_mode_ == kTableStoreNormal ? database_manager_->StoreMode() : store_mode_;
  if (mode != kStoreModeDisk) {
    // Memory and temporary files go with the process: nothing outlives a write cut short. A
    // container is not kept whole write by write anyway (the update works on a copy of it), and
    // its pages stay where the in-place write puts them.
    bif_->SetPosition(0);
    bif_->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    bif_->SetSize(static_cast<int32_t>(bytes.size()));
    return;
  }
  // On disk the new image is written and flushed aside first, so at every point either the old
  // .bif or the complete new image exists for FinishBifSwap.
  const std::string aside = FileName(kBifAside);
  TAbstractFile* next = database_manager_->OpenFile(aside, store_mode_, false, false, true);
  try {
    next->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    next->Flush();
  } catch (...) {
    // A failed write removes the partial aside copy, so the next open cannot take it for a
    // finished image.
    database_manager_->CloseFile(next);
    database_manager_->DeleteFile(aside, store_mode_);
    throw;
  }
  database_manager_->CloseFile(next);
  database_manager_->CloseFile(bif_);
  bif_ = nullptr;
  // From here on an open finds the new image aside when the old one is gone.
  if (!database_manager_->DeleteFile(FileName(".bif"), store_mode_) ||
      !database_manager_->RenameFile(aside, FileName(".bif"), store_mode_)) {
    throw Exception("TEasyDataManager.ReplaceBifFile - " + FileName(".bif") +
                    " cannot be replaced.");
  }
  bif_ = OpenOneFile(".bif", false, false);
}

void TEasyDataManager::CloseFiles() {
  // Each file is closed and its pointer cleared even when closing raises, so a second call finds
  // nothing left to close.
  for (TAbstractFile** file : {&bdf_, &bif_, &idx_, &dat_}) {
    if (*file != nullptr) {
      try {
        database_manager_->CloseFile(*file);
      } catch (const std::exception&) {
        // The file object is gone with its plain file system.
      }
      *file = nullptr;
    }
  }
}

void TEasyDataManager::ReadTableHeader() {
  int64_t file_size = dat_->GetSize();
  uint8_t head[284] = {};
  // A file shorter than 284 bytes is read only as far as it goes; the rest of the buffer stays
  // zero for version detection.
  int32_t head_size = static_cast<int32_t>(std::min<int64_t>(file_size, sizeof head));
  dat_->SetPosition(0);
  dat_->ReadBuffer(head, head_size);
  double version = DetectTableVersion(head, static_cast<size_t>(head_size), file_size);
  if (version < 1)
    throw Exception("Error opening table - invalid version = " + TwoDecimals(version));
  if (version > kInternalCurrentVersion) {
    throw Exception("Error in TEasyDataManager.OpenTable - Invalid db engine version in file " +
                    table_name_ + ".dat (version = " + TwoDecimals(version) +
                    ", internalCurrentVersion = " + TwoDecimals(kInternalCurrentVersion) + ") !");
  }
  int32_t fixed = TableHeaderFixedSize(version);
  if (file_size < fixed) throw Exception("TAbstractFile.ReadBuffer - Stream read error");
  header_ = DecodeTableHeader(head, version);
  if (header_.AutoIncFieldName.empty()) header_.AutoIncFieldName = "id";
  int64_t field_bytes = int64_t{header_.FieldCount} * FieldHeaderSize(version);
  // Negative counts, or field headers that reach past the end of the file, reject the header
  // before anything is allocated from them.
  if (header_.FieldCount < 0 || header_.RecordCount < 0 || fixed + field_bytes > file_size) {
    throw Exception("Error in TEasyDataManager.OpenTable - table header of " + table_name_ +
                    ".dat is damaged (FieldCount = " + std::to_string(header_.FieldCount) +
                    ", RecordCount = " + std::to_string(header_.RecordCount) + ").");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(field_bytes));
  dat_->SetPosition(fixed);
  dat_->ReadBuffer(bytes.data(), static_cast<int32_t>(field_bytes));
  fields_.clear();
  for (int32_t i = 0; i < header_.FieldCount; ++i) {
    TFieldHeader field = DecodeFieldHeader(bytes.data() + i * FieldHeaderSize(version), version);
    if (!IsStoredFieldType(field.DataType)) {
      throw Exception("Error in TEasyDataManager.OpenTable - Unsupported DB type! (field \"" +
                      field.Name + "\", type " + std::to_string(field.DataType) + ")");
    }
    if (IsBlobFieldType(field.DataType)) has_blobs_ = true;
    fields_.push_back(field);
  }
  ComputeLayout();
  // Bytes past the last counted record are cut when the table is writable: a header of 300 with 10
  // records of 50 gives 800, so an 850-byte file is cut to 800. A file shorter than that raises.
  int64_t exact = FileOffset(header_size_, header_.RecordCount, layout_.RecordSize());
  if (file_size < exact) {
    throw Exception(
        "Error in TEasyDataManager.OpenTable - file " + table_name_ +
        ".dat is shorter than its RecordCount = " + std::to_string(header_.RecordCount) + ".");
  }
  if (file_size > exact && !read_only_) dat_->SetSize(CheckedOffset(exact));
}

void TEasyDataManager::ComputeLayout() {
  layout_ = TRecordLayout(fields_, header_.Version);
  // Unlike ResetState, the header size here includes the field headers, which is where record 0
  // begins.
  header_size_ = TableHeaderFixedSize(header_.Version) +
                 static_cast<int32_t>(fields_.size()) * FieldHeaderSize(header_.Version);
}

void TEasyDataManager::CacheGeometry(int32_t& page_count, int32_t& page_size) const {
  // The geometry depends on record count, record size, the client's cache size and enabled flag,
  // and current free physical memory, so the same table can get different pages at different
  // times.
  TRecordCacheGeometry geometry =
      RecordCacheGeometry(header_.RecordCount, layout_.RecordSize(), cache_size_, cache_enabled_,
                          aaAvailablePhysicalMemory());
  page_count = geometry.PageCount;
  page_size = geometry.PageSize;
}

void TEasyDataManager::BuildRecordCache() {
  int32_t page_count, page_size;
  CacheGeometry(page_count, page_size);
  // Replacing the cache drops every page it held. Pages are filled through LoadRecords.
  cache_ = std::make_unique<TaaRecordsArray>(layout_.RecordSize(), page_count, page_size,
                                             [this](int32_t first, int32_t count, uint8_t* target,
                                                    std::vector<TRecordsPage::Fault>& faults) {
                                               LoadRecords(first, count, target, faults);
                                             });
  cache_built_enabled_ = cache_enabled_;
}

// After an eviction the geometry is decided again; an unchanged one keeps its pages.
void TEasyDataManager::ResizeCacheIfWanted() {
  // A locked page blocks any change. The geometry is recomputed, and the cache is rebuilt only if
  // the page count or size differs.
  if (!cache_ || !cache_->ResizeWanted() || cache_->AnyPageLocked()) return;
  int32_t page_count, page_size;
  CacheGeometry(page_count, page_size);
  if (page_count == cache_->PageCount() && page_size == cache_->PageSize()) {
    cache_->ClearResizeWanted();
  } else {
    BuildRecordCache();
  }
}

void TEasyDataManager::LoadRecords(int32_t first, int32_t count, uint8_t* target,
                                   std::vector<TRecordsPage::Fault>& faults) {
  if (count <= 0) return;
  const int32_t record_size = layout_.RecordSize();
  // What .dat holds of the range; records behind it are still in the log.
  int64_t start = FileOffset(header_size_, first, record_size);
  // Example: a 300-byte header, 50-byte records, first = 10, count = 4 and an 800-byte .dat give
  // start 800 and stored 0, so all four come from zeros or the log.
  int64_t stored = std::clamp<int64_t>((dat_->GetSize() - start) / record_size, 0, count);
  // Zero-filling makes records that are neither in the file nor in the log read as zeros.
  std::memset(target, 0, static_cast<size_t>(count) * record_size);
  if (stored > 0) {
    dat_->SetPosition(CheckedOffset(start));
    dat_->ReadBuffer(target, static_cast<int32_t>(stored * record_size));
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* image = target + static_cast<size_t>(i) * record_size;
    if (log_) {
      // A logged image is newer than the file's copy, so it overwrites it before decryption.
      if (const uint8_t* logged = log_->FindRecord(first + i)) {
        std::memcpy(image, logged, static_cast<size_t>(record_size));
      }
    }
    if (!header_.Encrypted) continue;
    try {
      ChangeBufferEncryption(image, false);
    } catch (const std::exception& e) {
      // A record that fails to decrypt is reported as a fault while the loop goes on with the
      // rest.
      faults.emplace_back(first + i, e.what());  // the page's other records stay readable
    }
  }
}

// Decodes record 0 with the current password. It returns false on a read error or a CRC mismatch,
// and is only called when the table has records.
bool TEasyDataManager::CheckPassword() {
  std::vector<uint8_t> image(static_cast<size_t>(layout_.RecordSize()));
  try {
    dat_->SetPosition(header_size_);
    dat_->ReadBuffer(image.data(), layout_.RecordSize());
    ChangeBufferEncryption(image.data(), false);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A new log replaces any old one and drops images it has not written. Callers that rebuild it
// write the log first (ConvertToCurrentTable calls WriteLogNow).
void TEasyDataManager::MakeLog() {
  log_ = std::make_unique<TaaBufferLogArray>(dat_, header_size_, layout_.RecordSize(), bdf_,
                                             blob_block_size_);
}

void TEasyDataManager::FreeOpenState() {
  // The log is dropped without being written; closing with a flush is CloseTable's job.
  log_.reset();
  cache_.reset();
  indexes_->Clear();
  blobs_->Clear();
  locate_indexes_.Clear();
  fields_.clear();
  CloseFiles();
  open_ = false;
  fully_opened_ = false;
}

TOpenResult TEasyDataManager::OpenTable() {
  TDataManagerLock guard(*this);
  // A table already open is not opened again; the caller just joins it.
  if (open_) return kOpenOk;
  ResetState();
  try {
    // In-memory tables skip the existence check, since their data is not looked for as a file
    // here.
    if (store_mode_ != kTableStoreInMemory &&
        !database_manager_->FileExists(FileName(".dat"), store_mode_)) {
      return kOpenNoTable;
    }
    OpenFiles(false);
  } catch (const std::exception&) {
    FreeOpenState();
    return kOpenFilesMissing;
  }
  BuildRecordCache();
  if (has_blobs_) {
    try {
      blobs_->Load();
    } catch (const std::exception&) {
      FreeOpenState();
      return kOpenBadBlobHeaders;
    }
  }
  // Only a table with records can reveal a wrong password, so an empty encrypted table accepts
  // any.
  if (header_.Encrypted && header_.RecordCount > 0 && !CheckPassword()) {
    FreeOpenState();
    return kOpenInvalidPassword;
  }
  // open_ is set before the steps below because FlushBuffers, used by conversion and blob repair,
  // does nothing while the table is not open.
  open_ = true;
  try {
    MakeLog();
    indexes_->Load();
    if (cache_enabled_ != cache_built_enabled_) BuildRecordCache();
    // Any stored value other than the two known ones is read as visible.
    if (header_.AutoIncVisible != kAutoIncVisible && header_.AutoIncVisible != kAutoIncHidden) {
      header_.AutoIncVisible = kAutoIncVisible;
    }
    // Tables older than 2.199 are converted while opening, which raises for a read-only table and
    // so fails the open.
    if (header_.Version < 2.199) ConvertToCurrentTable();
    // The blob headers are made to count exactly the table's records, by adding or removing at the
    // end, and the repair is written at once.
    if (has_blobs_ && blobs_->RecordCount() != header_.RecordCount) {
      while (blobs_->RecordCount() < header_.RecordCount) blobs_->AddRecord();
      while (blobs_->RecordCount() > header_.RecordCount) {
        blobs_->DeleteRecord(blobs_->RecordCount() - 1);
      }
      Changed();
      FlushBuffers();
    }
  } catch (...) {
    // Any failure after open_ was set undoes the whole open before the error goes on.
    FreeOpenState();
    throw;
  }
  fully_opened_ = true;
  return kOpenOk;
}

// ---- flush and close ---------------------------------------------------------------------

void TEasyDataManager::SaveTableHeaders() {
  TDataManagerLock guard(*this);
  // The table header is followed directly by each field header in the table's version.
  std::vector<uint8_t> bytes = EncodeTableHeader(header_);
  for (const TFieldHeader& field : fields_) {
    std::vector<uint8_t> one = EncodeFieldHeader(field, header_.Version);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  if (!UsesOldHeaderLayout(header_.Version)) {
    dat_->SetPosition(0);
    dat_->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return;
  }
  // The older layout's unused word at 36 is left as it is in the file.
  dat_->SetPosition(0);
  dat_->WriteBuffer(bytes.data(), 36);
  dat_->SetPosition(40);
  dat_->WriteBuffer(bytes.data() + 40, static_cast<int32_t>(bytes.size()) - 40);
}

void TEasyDataManager::SetExactDatSize() {
  // The size is exactly header plus RecordCount records; CheckedOffset raises beyond 2 GB.
  int32_t exact =
      CheckedOffset(FileOffset(header_size_, header_.RecordCount, layout_.RecordSize()));
  if (dat_->GetSize() != exact) dat_->SetSize(exact);
}

bool TEasyDataManager::StoredCounterDiffers() {
  // Compares the change counter stored in .dat with the one in memory. A read failure counts as
  // different, so the flush goes ahead.
  try {
    std::vector<uint8_t> head(static_cast<size_t>(TableHeaderFixedSize(header_.Version)));
    dat_->SetPosition(0);
    dat_->ReadBuffer(head.data(), static_cast<int32_t>(head.size()));
    return DecodeTableHeader(head.data(), header_.Version).ChangeCounter != header_.ChangeCounter;
  } catch (const std::exception&) {
    return true;
  }
}

// Records reach .dat before the header that counts them, so that a crash in between leaves
// the old header over intact records (the surplus is cut at the next open).
void TEasyDataManager::WriteLogAndHeaders() {
  // The log is told the record count, which it receives before the headers are saved.
  if (log_) log_->FlushBuffers(header_.RecordCount);
  SaveTableHeaders();
  SetExactDatSize();
  if (has_blobs_) blobs_->SaveHeaders();
}

void TEasyDataManager::FlushBuffers() {
  TDataManagerLock guard(*this);
  if (read_only_ || !open_) return;
  // Nothing is written when the stored counter matches and the log is empty. Otherwise the log and
  // headers are written, then the files are flushed to the store.
  if (!StoredCounterDiffers() && (!log_ || log_->Empty())) return;
  WriteLogAndHeaders();
  dat_->Flush();
  if (has_blobs_) {
    bdf_->Flush();
    bif_->Flush();
  }
}

void TEasyDataManager::CheckFlush() {
  TDataManagerLock guard(*this);
  // Writes only when flushing is allowed, the table is writable and the log holds images, and only
  // when NeedsFlush agrees given the tick count and free memory. It does not call Flush on the
  // files.
  if (!flush_allowed_ || read_only_ || !log_ || log_->Empty()) return;
  if (!log_->NeedsFlush(aaGetTickCount(), aaAvailablePhysicalMemory())) return;
  WriteLogAndHeaders();
}

void TEasyDataManager::WriteLogNow() {
  TDataManagerLock guard(*this);
  // Unlike FlushBuffers, this skips the counter check and the file Flush calls.
  if (read_only_ || !log_ || log_->Empty()) return;
  WriteLogAndHeaders();
}

void TEasyDataManager::SetFlushAllowed(bool allowed) {
  TDataManagerLock guard(*this);
  flush_allowed_ = allowed;
  // Turning flushing back on checks at once for a flush held back while it was off.
  if (allowed && open_) CheckFlush();
}

void TEasyDataManager::CloseTable() {
  TDataManagerLock guard(*this);
  if (!open_) return;
  // Only a writable, fully opened table writes anything on close. A blob count mismatch raises
  // before any state is freed, which the destructor then frees.
  if (!read_only_ && fully_opened_) {
    if (has_blobs_ && blobs_->RecordCount() != header_.RecordCount) {
      throw Exception(
          "TEasyDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
    }
    try {
      FlushBuffers();
      indexes_->SaveIfChanged();
      SetExactDatSize();
    } catch (const std::exception& e) {
      // The table is closed all the same; the caller learns that its last changes are not
      // all in the files.
      FreeOpenState();
      throw Exception(
          "TEasyDataManager.CloseTable - Cannot flush changes. Probably the table is opened by "
          "other application. (table \"" +
          table_name_ + "\": " + e.what() + ")");
    }
  }
  FreeOpenState();
}

// ---- conversion of old tables ------------------------------------------------------------

void TEasyDataManager::RewriteInCurrentLayout(double old_version) {
  // All records are read at once in the old layout, then rebuilt in a zeroed buffer in the new
  // one.
  TRecordLayout old_layout(fields_, old_version);
  int32_t old_header_size =
      TableHeaderFixedSize(old_version) + header_.FieldCount * FieldHeaderSize(old_version);
  int32_t old_size = old_layout.RecordSize();
  std::vector<uint8_t> old_records(static_cast<size_t>(header_.RecordCount) * old_size);
  if (!old_records.empty()) {
    dat_->SetPosition(old_header_size);
    dat_->ReadBuffer(old_records.data(), static_cast<int32_t>(old_records.size()));
  }
  ComputeLayout();  // the layout of the new version
  int32_t new_size = layout_.RecordSize();
  std::vector<uint8_t> records(static_cast<size_t>(header_.RecordCount) * new_size, 0);
  // Only the bytes both bitmaps have are copied: an old 8-byte bitmap going to a 1-byte one copies
  // 1 byte.
  int32_t bits = std::min(old_layout.NullBitmapSize(), layout_.NullBitmapSize());
  for (int32_t i = 0; i < header_.RecordCount; ++i) {
    const uint8_t* from = old_records.data() + static_cast<size_t>(i) * old_size;
    uint8_t* to = records.data() + static_cast<size_t>(i) * new_size;
    // The new layout's data size is used for both records, so the data area is assumed to start at
    // 0 and be the same size in both layouts.
    std::memcpy(to, from, static_cast<size_t>(layout_.DataSize()) + 4);
    std::memcpy(to + layout_.NullBitmapOffset(), from + old_layout.NullBitmapOffset(),
                static_cast<size_t>(bits));
    std::memcpy(to + layout_.CrcTextOffset(), from + old_layout.CrcTextOffset(),
                kCrcTextCapacity + 1);
  }
  SaveTableHeaders();
  if (!records.empty()) {
    dat_->SetPosition(header_size_);
    dat_->WriteBuffer(records.data(), static_cast<int32_t>(records.size()));
  }
  SetExactDatSize();
  // The log and cache are rebuilt because the header size and record size may have changed.
  MakeLog();
  BuildRecordCache();
}

void TEasyDataManager::ConvertToCurrentTable() {
  TDataManagerLock guard(*this);
  // Conversion rewrites files, so a read-only table cannot be converted.
  if (read_only_) {
    throw Exception("Error in TEasyDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  }
  double old_version = header_.Version;
  if (has_blobs_ && old_version < 1.249) {
    throw Exception(
        "Error in TEasyDataManager.ConvertToCurrentTable - this table format is not supported, "
        "version = " +
        TwoDecimals(old_version) +
        "\r\nConvert the table with the engine it was made with before opening it here.");
  }
  // The log is written first, because RewriteInCurrentLayout replaces it through MakeLog and would
  // drop its images.
  WriteLogNow();
  // Compressed blob values are rewritten while the header still carries the old version.
  if (has_blobs_ && header_.BLOBCompression == 1 && old_version < 2.199) blobs_->RewriteAllValues();
  header_.Version = kInternalCurrentVersion;
  // A wider header moves the records; an old 8-byte null bitmap shrinks to its real size.
  RewriteInCurrentLayout(old_version);
  Changed();
  FlushBuffers();
  // Indexes are converted only after the records and headers are in the new version.
  indexes_->ConvertFromVersion(old_version);
  if (has_blobs_) blobs_->SaveHeaders();
}

// ---- fields ------------------------------------------------------------------------------

int32_t TEasyDataManager::InternalGetFieldNo(const std::string& name, bool raise_if_missing) const {
  // The auto-increment name is checked first, so it hides a stored field with the same name.
  // Matching ignores case, and a missing name gives -2 unless raising is asked for.
  if (EqualsIgnoreCase(name, header_.AutoIncFieldName)) return -1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (EqualsIgnoreCase(name, fields_[i].Name)) return static_cast<int32_t>(i);
  }
  if (raise_if_missing) {
    throw Exception("Error in TEasyDataManager.InternalGetFieldNo - field \"" + name +
                    "\" not found!");
  }
  return -2;
}

uint8_t TEasyDataManager::FieldType(int32_t field) const {
  // Both -1 and the field count mean the auto-increment field. With 3 fields, 3 gives eftAutoInc,
  // while 4 and -2 raise.
  if (field == -1 || field == static_cast<int32_t>(fields_.size())) return eftAutoInc;
  if (field < 0 || field > static_cast<int32_t>(fields_.size())) {
    throw Exception("Error in TEasyDataManager.FieldType - invalid field number " +
                    std::to_string(field) + ".");
  }
  return fields_[static_cast<size_t>(field)].DataType;
}

int32_t TEasyDataManager::BlobFieldCount() const {
  return static_cast<int32_t>(
      std::count_if(fields_.begin(), fields_.end(),
                    [](const TFieldHeader& f) { return IsBlobFieldType(f.DataType); }));
}

// ---- encryption --------------------------------------------------------------------------

TCipher_Rijndael& TEasyDataManager::Cipher() {
  // The cipher is built lazily and keyed from the password in force at first use; ConnectDataset
  // resets it.
  if (!cipher_) {
    cipher_ = std::make_unique<TCipher_Rijndael>();
    cipher_->InitKey(password_);
  }
  return *cipher_;
}

std::string TEasyDataManager::CountBufferCrc(const uint8_t* data, size_t size) {
  THash_CRC32 hash;
  std::string text = hash.CalcBuffer(data, size);
  // The CRC text is cut to kCrcTextCapacity so that it fits the record's CRC text slot.
  return text.substr(0, kCrcTextCapacity);
}

// Only the first DataSize() bytes are enciphered, in place. On encode, the CRC of the plain data
// is stored in the record's CRC text slot before encryption. On decode, it is recomputed after
// decryption and compared with the stored one.
void TEasyDataManager::ChangeBufferEncryption(uint8_t* image, bool encode) {
  TRecordImage record(layout_, image);
  const size_t size = static_cast<size_t>(layout_.DataSize());
  if (encode) {
    std::string crc;
    try {
      crc = CountBufferCrc(image, size);
    } catch (const std::exception&) {
      throw Exception("Error in TEasyDataManager.CountBufferCrc - crc calc error, encoding");
    }
    record.SetCrcText(crc);
    try {
      Cipher().EncodeBuffer(image, image, size);
    } catch (const std::exception&) {
      throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - encoding error.");
    }
    return;
  }
  try {
    Cipher().DecodeBuffer(image, image, size);
  } catch (const std::exception&) {
    throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - decoding error.");
  }
  std::string crc;
  try {
    crc = CountBufferCrc(image, size);
  } catch (const std::exception&) {
    throw Exception(
        "Error in TEasyDataManager.ChangeBufferEncryption - crc calc error, decoding 2");
  }
  std::string stored = record.CrcText();
  // An empty stored CRC counts as a mismatch, so a zeroed record does not pass as decrypted.
  if (stored.empty() || stored != crc) {
    throw Exception("Error in TEasyDataManager.ChangeBufferEncryption - crc error, decoding");
  }
}

}  // namespace hintarium::edb
