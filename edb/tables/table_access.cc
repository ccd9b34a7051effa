/*
 * Gives tools and tests direct use of tables: CreateTables replaces tables from schemas,
 * TTableAccess attaches one dataset to a table's shared data manager and reads or writes whole
 * record images plus their blob values, and CheckTableData inspects a table's .dat file without
 * opening the table. Every path that acquires a manager with aaGetDataManager hands it back with
 * ReleaseIfUnused on failure, and TTableAccess keeps it until Close.
 */
#include "edb/tables/table_access.h"

#include <cstring>

#include "data/exception.h"
#include "edb/container/abstract_file.h"
#include "edb/container/database_manager.h"
#include "edb/tables/blob_storage.h"
#include "edb/tables/field_types.h"
#include "edb/tables/record_fields.h"

namespace hintarium::edb {

void CreateTables(TEasyDatabaseManager& database, const std::vector<TTableSchema>& tables) {
  // The schema's encryption, password and blob settings travel in a TTableClientSettings, whose
  // other values, such as the record cache size, keep their defaults.
  for (const TTableSchema& table : tables) {
    TTableClientSettings creator;
    creator.Encrypted = table.Encrypted;
    creator.Password = table.Password;
    creator.BLOBCompression = table.BLOBCompression;
    creator.BLOBBlockSize = table.BLOBBlockSize;
    TEasyDataManager* manager = TEasyDataManager::aaGetDataManager(table.Name, &database);
    // The manager is released on both the failing and the normal path, so no table leaves it held.
    try {
      manager->DeleteTable();
      manager->CreateTable(creator, table.Fields, table.Indexes, creator.RecordCacheSize,
                           table.AutoIndexes);
    } catch (...) {
      TEasyDataManager::ReleaseIfUnused(manager);
      throw;
    }
    TEasyDataManager::ReleaseIfUnused(manager);
  }
}

TTableAccess::TTableAccess(TEasyDatabaseManager& database, const std::string& table_name,
                           const TTableClientSettings& settings)
    : settings_(settings) {
  manager_ = TEasyDataManager::aaGetDataManager(table_name, &database);
  TOpenResult result;
  try {
    // A throw or a result other than kOpenOk both release the manager before the error leaves the
    // constructor.
    result = manager_->ConnectDataset(settings_);
  } catch (...) {
    TEasyDataManager::ReleaseIfUnused(manager_);
    throw;
  }
  if (result != kOpenOk) {
    TEasyDataManager::ReleaseIfUnused(manager_);
    throw Exception(OpenResultMessage(result, table_name));
  }
}

TTableAccess::~TTableAccess() {
  try {
    Close();
  } catch (const std::exception&) {
    // A writer that needs to know calls Close itself.
  }
}

void TTableAccess::Close() {
  // manager_ is cleared before disconnecting, so if DisconnectDataset throws, a later Close or the
  // destructor finds nothing left to do.
  TEasyDataManager* manager = manager_;
  manager_ = nullptr;
  if (manager != nullptr) manager->DisconnectDataset(settings_);
}

std::vector<Value> TTableAccess::ReadValues(int32_t record) {
  // A record image is RecordSize bytes; each field is decoded from it by its position in Fields().
  std::vector<uint8_t> image(static_cast<size_t>(manager_->Layout().RecordSize()));
  manager_->ReadRecord(record, image.data());
  std::vector<Value> values;
  for (int32_t i = 0; i < static_cast<int32_t>(Fields().size()); ++i) {
    values.push_back(
        GetFieldValue(manager_->Layout(), Fields()[static_cast<size_t>(i)], i, image.data()));
  }
  return values;
}

int32_t TTableAccess::ReadRecordID(int32_t record) {
  std::vector<uint8_t> image(static_cast<size_t>(manager_->Layout().RecordSize()));
  manager_->ReadRecord(record, image.data());
  return TRecordImage(manager_->Layout(), image.data()).RecordID();
}

void TTableAccess::Apply(std::vector<uint8_t>& image,
                         const std::vector<std::pair<std::string, Value>>& values) {
  for (const auto& [name, value] : values) {
    // A negative field number is skipped, leaving that field as the image holds it.
    int32_t field = manager_->InternalGetFieldNo(name, true);
    if (field < 0) continue;  // the AutoInc field is given by the engine
    SetFieldValue(manager_->Layout(), Fields()[static_cast<size_t>(field)], field, image.data(),
                  value);
  }
}

int32_t TTableAccess::Append(const std::vector<std::pair<std::string, Value>>& values) {
  // Order matters: the blob storage gets its new record before the record is appended, and blob
  // values are written after it, to the record at RecordCount() - 1, the last physical record.
  std::vector<uint8_t> image = manager_->NewRecordImage();
  Apply(image, values);
  if (manager_->HasBlobs()) manager_->Blobs()->AddRecord();
  manager_->AppendRecord(image.data(), 0);
  WriteBlobs(manager_->RecordCount() - 1, values);
  // The RecordID is read from the image as it stands after AppendRecord.
  return TRecordImage(manager_->Layout(), image.data()).RecordID();
}

void TTableAccess::WriteBlobs(int32_t record,
                              const std::vector<std::pair<std::string, Value>>& values) {
  for (const auto& [name, value] : values) {
    int32_t field = manager_->InternalGetFieldNo(name, true);
    // Only non-null values of blob-type fields reach the blob storage; their text form is stored.
    if (field < 0 || value.IsNull() ||
        !IsBlobFieldType(Fields()[static_cast<size_t>(field)].DataType))
      continue;
    BlobStorageOf(*manager_).WriteBLOBValue(value.AsText(), field, record);
  }
}

void TTableAccess::Update(int32_t record,
                          const std::vector<std::pair<std::string, Value>>& values) {
  // Update reads the whole record, overlays the named values, writes it back, then writes blob
  // values to the same physical record.
  std::vector<uint8_t> image(static_cast<size_t>(manager_->Layout().RecordSize()));
  manager_->ReadRecord(record, image.data());
  Apply(image, values);
  manager_->UpdateRecord(image.data(), 0, record);
  WriteBlobs(record, values);
}

void TTableAccess::Delete(int32_t record) {
  // The record's blobs are removed before the record itself.
  if (manager_->HasBlobs()) manager_->Blobs()->DeleteRecord(record);
  manager_->aaDeleteRecord(0, record);
}

// ---- check -------------------------------------------------------------------------------

namespace {

std::vector<std::string> CheckOpenDat(TAbstractFile& dat, const std::string& table_name,
                                      const std::string& password) {
  std::vector<std::string> faults;
  const std::string file = table_name + ".dat";
  int64_t size = dat.GetSize();
  // Up to 284 bytes are read, enough for the larger fixed header, or the whole file when it is
  // shorter.
  uint8_t head[284] = {};
  int32_t head_size = static_cast<int32_t>(std::min<int64_t>(size, sizeof head));
  dat.SetPosition(0);
  dat.ReadBuffer(head, head_size);
  double version = DetectTableVersion(head, static_cast<size_t>(head_size), size);
  if (version > kInternalCurrentVersion) {
    faults.push_back(file + ": version " + std::to_string(version) + " is above 4.50");
    return faults;
  }
  int32_t fixed = TableHeaderFixedSize(version);
  if (size < fixed) {
    faults.push_back(file + ": shorter than its table header");
    return faults;
  }
  TTableHeader header = DecodeTableHeader(head, version);
  // Computed in 64 bits so a damaged FieldCount cannot overflow; a negative count or field headers
  // past the end end the check.
  int64_t field_bytes = int64_t{header.FieldCount} * FieldHeaderSize(version);
  if (header.FieldCount < 0 || header.RecordCount < 0 || fixed + field_bytes > size) {
    faults.push_back(file + ": damaged header (FieldCount = " + std::to_string(header.FieldCount) +
                     ", RecordCount = " + std::to_string(header.RecordCount) + ")");
    return faults;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(field_bytes));
  dat.SetPosition(fixed);
  dat.ReadBuffer(bytes.data(), static_cast<int32_t>(field_bytes));
  std::vector<TFieldHeader> fields;
  for (int32_t i = 0; i < header.FieldCount; ++i) {
    fields.push_back(DecodeFieldHeader(bytes.data() + i * FieldHeaderSize(version), version));
    // Every field with an unknown type is reported before returning, not just the first.
    if (!IsStoredFieldType(fields.back().DataType)) {
      faults.push_back(file + ": field \"" + fields.back().Name + "\" has unknown type " +
                       std::to_string(fields.back().DataType));
    }
  }
  if (!faults.empty()) return faults;
  TRecordLayout layout;
  try {
    layout = TRecordLayout(fields, version);
  } catch (const std::exception& e) {
    faults.push_back(file + ": " + e.what());
    return faults;
  }
  int64_t header_size = fixed + field_bytes;
  // For example, a current-layout table with 3 fields has a 284 + 3 * 267 = 1085 byte header; with
  // RecordSize 100 and 10 records the file must be exactly 2085 bytes.
  int64_t exact = header_size + int64_t{header.RecordCount} * layout.RecordSize();
  if (size != exact) {
    faults.push_back(file + ": length " + std::to_string(size) + " differs from " +
                     std::to_string(exact) +
                     " (RecordCount = " + std::to_string(header.RecordCount) + ")");
  }
  if (!header.Encrypted) return faults;
  TCipher_Rijndael cipher;
  // The key is built from at most the first 255 characters of the password.
  cipher.InitKey(password.substr(0, 255));
  // Only records the file really holds are checked, so a RecordCount above the file length reports
  // no record past its end.
  int64_t readable =
      std::min<int64_t>(header.RecordCount, (size - header_size) / layout.RecordSize());
  std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()));
  for (int64_t record = 0; record < readable; ++record) {
    dat.SetPosition(static_cast<int32_t>(header_size + record * layout.RecordSize()));
    dat.ReadBuffer(image.data(), layout.RecordSize());
    // Only the first DataSize bytes of the image are decoded and covered by the CRC.
    cipher.DecodeBuffer(image.data(), image.data(), static_cast<size_t>(layout.DataSize()));
    std::string stored = TRecordImage(layout, image.data()).CrcText();
    std::string crc =
        TEasyDataManager::CountBufferCrc(image.data(), static_cast<size_t>(layout.DataSize()));
    // A missing CRC text counts as a mismatch.
    if (stored.empty() || stored != crc) {
      faults.push_back(file + ": record " + std::to_string(record) +
                       ": CRC text does not match (damaged record or wrong table password)");
    }
  }
  return faults;
}

}  // namespace

std::vector<std::string> CheckTableData(TEasyDatabaseManager& database,
                                        const std::string& table_name,
                                        const std::string& password) {
  const std::string file = table_name + ".dat";
  // A missing file gives one fault and nothing is opened.
  if (!database.FileExists(file, kTableStoreNormal)) return {file + ": missing"};
  TAbstractFile* dat = nullptr;
  try {
    // The file is closed on both the normal and the failing path; any exception becomes a single
    // fault carrying its message.
    dat = database.OpenFile(file, kTableStoreNormal, true, false, false);
    std::vector<std::string> faults = CheckOpenDat(*dat, table_name, password);
    database.CloseFile(dat);
    return faults;
  } catch (const std::exception& e) {
    if (dat != nullptr) database.CloseFile(dat);
    return {file + ": " + e.what()};
  }
}

}  // namespace hintarium::edb
