#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edb/container/cipher.h"
#include "edb/tables/buffer_log.h"
#include "edb/tables/locate_index.h"
#include "edb/tables/record_layout.h"
#include "edb/tables/records_array.h"
#include "edb/tables/table_client.h"
#include "edb/tables/table_header.h"
#include "edb/tables/table_hooks.h"

namespace hintarium::edb {

class TAbstractFile;
class TEasyDatabaseManager;
class TIndexList;

// Results of OpenTable and ConnectDataset.
enum TOpenResult : int {
  kOpenOk = 0,
  kOpenNoTable = -1,
  kOpenNoPassword = -2,
  kOpenInvalidPassword = -3,
  kOpenFilesMissing = -4,
  kOpenBadBlobHeaders = -5,
};
// The dataset's message for an open result.
std::string OpenResultMessage(TOpenResult code, const std::string& table_name);

// A field definition handed to CreateTable: the declared size (String: characters,
// WideString: bytes, Bytes: bytes; ignored for fixed types).
struct TFieldDefinition {
  std::string Name;
  uint8_t DataType = 0;
  int32_t Size = 0;
  bool Required = false;
};

// Store modes of a table's files.
constexpr uint8_t kTableStoreNormal = 0;
constexpr uint8_t kTableStoreInMemory = 3;
constexpr uint8_t kTableStoreTemporary = 4;

// The storage engine of one table: its files <table>.dat/.idx/.bif/.bdf inside one
// database, its header and field headers, the record page cache and the write-behind log.
// The indexes and the blob storage hang on it (table_hooks.h). Datasets attach with
// ConnectDataset; the first opens the table, the last one's detach closes it and frees the
// manager. Every operation holds the manager's reentrant lock.
class TEasyDataManager {
 public:
  // The manager of that table in that database (case-insensitive name, same database
  // location), made when there is none. Raises for a null database manager.
  static TEasyDataManager* aaGetDataManager(const std::string& table_name,
                                            TEasyDatabaseManager* database_manager);
  // Destroys a manager no dataset is attached to, closing the table if open; a close that
  // could not write everything raises once the manager is gone.
  static void ReleaseIfUnused(TEasyDataManager* manager);
  // Managers alive in the process.
  static size_t ManagerCount();

  TEasyDataManager(const TEasyDataManager&) = delete;
  TEasyDataManager& operator=(const TEasyDataManager&) = delete;

  // ---- datasets ----
  // Attaches a dataset; the first one opens the table. kOpenOk or an OpenTable result.
  TOpenResult ConnectDataset(TEasyTableClient& dataset);
  // Detaches; the last one closes the table and destroys the manager (do not use it then).
  void DisconnectDataset(TEasyTableClient& dataset);
  uint8_t DetectFileStoreMode() const;
  const std::vector<TEasyTableClient*>& Datasets() const { return datasets_; }

  // ---- table life ----
  TOpenResult OpenTable();
  // Flushes and closes; raises "Cannot flush changes…" (the table closed all the same) when
  // the last writes fail.
  void CloseTable();
  void CreateTable(const TEasyTableClient& creator, const std::vector<TFieldDefinition>& fields,
                   const std::vector<TIndexDefinition>& indexes, int32_t cache_size,
                   bool auto_indexes);
  void DeleteTable();
  void RenameTable(const std::string& new_name);
  // In-memory tables: flush, then copy the four files into the persistent store.
  void SaveTable();
  void SaveTableHeaders();
  void FlushBuffers();
  void ConvertToCurrentTable();
  // Flushing is off while a dataset posts; switching it on runs the flush check.
  void SetFlushAllowed(bool allowed);
  // Where the files of a closed table are created, deleted or renamed (open: from the
  // datasets).
  void SetStoreMode(uint8_t store_mode) { store_mode_ = store_mode; }

  // ---- fields ----
  // Case-insensitive; the AutoInc field gives -1; unknown: -2, or raises when asked.
  int32_t InternalGetFieldNo(const std::string& name, bool raise_if_missing) const;
  // Type of a field number; -1 and FieldCount are the AutoInc field (14).
  uint8_t FieldType(int32_t field) const;

  // ---- records (physical numbers 0 .. RecordCount - 1) ----
  // Copies the decrypted image of a record (RecordSize bytes).
  void ReadRecord(int32_t record, uint8_t* image);
  // The cached image, its page locked until UnlockRecord; for comparisons without a copy.
  const uint8_t* LockRecord(int32_t record);
  void UnlockRecord(int32_t record);
  // Calls `visit(record, image)` for the records from `first` up to `end` in order, a cache
  // page at a time: passes over the whole table cost less than a LockRecord per record. An
  // unreadable record raises as LockRecord does.
  void VisitRecords(int32_t first, int32_t end,
                    const std::function<void(int32_t, const uint8_t*)>& visit);
  // A new record image: all zero, every field NULL, RecordID = LastAutoInc + 1.
  std::vector<uint8_t> NewRecordImage() const;
  // Appends; returns the new record's position in index `current_index`.
  int32_t AppendRecord(const uint8_t* image, int32_t current_index);
  // Replaces the image of `record`; returns its new position in `current_index`.
  int32_t UpdateRecord(const uint8_t* image, int32_t current_index, int32_t record);
  // Move-the-last delete; returns the position the record had in `current_index`.
  int32_t aaDeleteRecord(int32_t current_index, int32_t record);

  // ---- state for the index and blob parts ----
  const std::string& TableName() const { return table_name_; }
  TEasyDatabaseManager* DatabaseManager() const { return database_manager_; }
  TTableHeader& Header() { return header_; }
  const TTableHeader& Header() const { return header_; }
  const std::vector<TFieldHeader>& Fields() const { return fields_; }
  const TRecordLayout& Layout() const { return layout_; }
  int32_t RecordCount() const { return header_.RecordCount; }
  int32_t HeaderSize() const { return header_size_; }
  bool HasBlobs() const { return has_blobs_; }
  int32_t BlobFieldCount() const;
  int32_t BLOBBlockSize() const { return blob_block_size_; }
  void SetBLOBBlockSize(int32_t size) { blob_block_size_ = size; }
  bool ReadOnly() const { return read_only_; }
  bool Active() const { return open_; }
  bool FullyOpened() const { return fully_opened_; }
  uint8_t StoreMode() const { return store_mode_; }
  // The table password (a secret: never put it into a message).
  const std::string& Password() const { return password_; }
  // The cipher keyed with the table password (keyed on first use).
  TCipher_Rijndael& Cipher();
  TAbstractFile* DatFile() const { return dat_; }
  TAbstractFile* IdxFile() const { return idx_; }
  TAbstractFile* BifFile() const { return bif_; }
  // Replaces the blob header image file by `bytes`: written aside, flushed, then swapped in,
  // so that the file holds either the old image or the new one, never a torn one.
  void ReplaceBifFile(const std::vector<uint8_t>& bytes);
  TAbstractFile* BdfFile() const { return bdf_; }
  TaaBufferLogArray* Log() const { return log_.get(); }
  TIndexList& IndexList() { return *indexes_; }
  TTableBlobs* Blobs() { return blobs_.get(); }
  // The in-memory indexes of fields searched without a stored index.
  TLocateIndexes& LocateIndexes() { return locate_indexes_; }
  // Writes the log out (before blob reads) and the blob header image.
  void WriteLogNow();
  // The flush check after a change (also after a blob log entry).
  void CheckFlush();
  // Bumps ChangeCounter.
  void Changed() { ++header_.ChangeCounter; }

  // Reentrant lock of the manager.
  void Lock();
  void Unlock();

  // The CRC text of plain field data: Base64 of its CRC-32, cut to 12 characters.
  static std::string CountBufferCrc(const uint8_t* data, size_t size);
  // Encrypts (setting the CRC text) or decrypts (checking it) the field data of an image.
  void ChangeBufferEncryption(uint8_t* image, bool encode);

 private:
  // A password is cut to this length where a dataset hands it over.
  static constexpr size_t kMaxPasswordLength = 255;

  TEasyDataManager(const std::string& table_name, TEasyDatabaseManager* database_manager);
  ~TEasyDataManager();

  void ResetState();
  void OpenFiles(bool create);
  TAbstractFile* OpenOneFile(const std::string& extension, bool create, bool may_create);
  // Finishes a swap of the blob header image that was cut short: an image written aside
  // replaces a missing one; beside the old image it is dropped.
  void FinishBifSwap();
  void CloseFiles();
  void ReadTableHeader();
  void ComputeLayout();
  void CacheGeometry(int32_t& page_count, int32_t& page_size) const;
  void BuildRecordCache();
  bool CheckPassword();
  void LoadRecords(int32_t first, int32_t count, uint8_t* target,
                   std::vector<TRecordsPage::Fault>& faults);
  void ResizeCacheIfWanted();
  void MakeLog();
  void WriteLogAndHeaders();
  void SetExactDatSize();
  bool StoredCounterDiffers();
  void RequireWritable(const char* operation) const;
  void CheckTableNames(const std::vector<TFieldDefinition>& fields,
                       const std::vector<TIndexDefinition>& indexes) const;
  std::string NewAutoIncName(const std::vector<TFieldDefinition>& fields) const;
  void RewriteInCurrentLayout(double old_version);
  void FreeOpenState();
  std::string FileName(const std::string& extension) const { return table_name_ + extension; }

  std::string table_name_;
  TEasyDatabaseManager* database_manager_;
  std::string database_identity_;
  std::vector<TEasyTableClient*> datasets_;

  TTableHeader header_;
  std::vector<TFieldHeader> fields_;
  TRecordLayout layout_;
  int32_t header_size_ = 0;
  bool has_blobs_ = false;
  int32_t blob_block_size_ = 512;
  std::string password_;
  std::unique_ptr<TCipher_Rijndael> cipher_;
  uint8_t store_mode_ = kTableStoreNormal;
  int32_t cache_size_ = 1000;
  bool cache_enabled_ = true;
  bool cache_built_enabled_ = true;

  TAbstractFile* dat_ = nullptr;
  TAbstractFile* idx_ = nullptr;
  TAbstractFile* bif_ = nullptr;
  TAbstractFile* bdf_ = nullptr;
  bool read_only_ = false;
  bool forced_read_only_ = false;  // a read-write open failed and fell back
  bool open_ = false;
  bool fully_opened_ = false;
  bool flush_allowed_ = true;

  std::unique_ptr<TaaRecordsArray> cache_;
  std::unique_ptr<TaaBufferLogArray> log_;
  std::unique_ptr<TIndexList> indexes_;
  std::unique_ptr<TTableBlobs> blobs_;
  TLocateIndexes locate_indexes_;

  std::recursive_mutex lock_;
  int lock_depth_ = 0;
};

// Holds a manager's lock for a scope.
class TDataManagerLock {
 public:
  explicit TDataManagerLock(TEasyDataManager& manager) : manager_(manager) { manager_.Lock(); }
  ~TDataManagerLock() { manager_.Unlock(); }
  TDataManagerLock(const TDataManagerLock&) = delete;
  TDataManagerLock& operator=(const TDataManagerLock&) = delete;

 private:
  TEasyDataManager& manager_;
};

}  // namespace hintarium::edb
