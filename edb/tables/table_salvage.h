#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edb/container/cipher.h"
#include "edb/container/container_salvage.h"
#include "edb/tables/blob_format.h"
#include "edb/tables/index_header.h"
#include "edb/tables/record_layout.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {

// The files of one table as far as they could be read (.bif and .bdf absent when the table
// has no blob fields or they are missing).
struct TTableFiles {
  TSalvagedFile Dat;
  std::optional<TSalvagedFile> Idx;
  std::optional<TSalvagedFile> Bif;
  std::optional<TSalvagedFile> Bdf;
};

// Reads what can still be read of a damaged table, straight from its file bytes: the table
// header and field headers (without them nothing can be read), each record on its own (in an
// encrypted table only when its CRC text matches), the index definitions of .idx and each
// blob value by its runs and CRC text. The files are never written.
class TTableSalvage {
 public:
  // Raises when the table header or the field headers can't be read, and with the engine's
  // "invalid password." message when an encrypted table has readable records but none of them
  // decrypts to its CRC text.
  TTableSalvage(const std::string& table_name, TTableFiles files, const std::string& password);

  const std::string& TableName() const { return table_name_; }
  const TTableHeader& Header() const { return header_; }
  const std::vector<TFieldHeader>& Fields() const { return fields_; }
  const TRecordLayout& Layout() const { return layout_; }
  // The records the table should have: RecordCount, or what .dat holds when it is negative.
  int32_t ExpectedRecords() const { return expected_; }
  // Of those, the ones whose bytes are in .dat at all (the rest lie beyond its end).
  int32_t PresentRecords() const { return present_; }
  // The highest RecordID of a present record (0 when there is none).
  int32_t MaxRecordID() const;

  // The decrypted image of a present record; false with the reason when it is lost.
  bool ReadRecord(int32_t record, std::vector<uint8_t>& image, std::string& fault);

  // Index definitions as stored in .idx; nullopt when they can't be read (why: IndexFault()).
  const std::optional<std::vector<TIndexHeader>>& IndexHeaders() const { return indexes_; }
  const std::string& IndexFault() const { return index_fault_; }
  // Whether the unreadable .idx held more than one "@" index (the automatic ones).
  bool AutoIndexesSeen() const { return auto_indexes_seen_; }

  // Field numbers of the blob fields, in field order.
  const std::vector<int32_t>& BlobFields() const { return blob_fields_; }
  int32_t BlobBlockSize() const { return blob_block_size_; }
  // Empty when the blob headers could be read, else why not.
  const std::string& BlobFault() const { return blob_fault_; }
  // The plain value of blob field `field` of a record (empty: no value); false with the
  // reason when a value is stored but can't be read back.
  bool ReadBlob(int32_t record, int32_t field, std::string& value, std::string& fault);
  // Whether the readable blob headers name a stored value for the field of the record.
  bool BlobStored(int32_t record, int32_t field) const;

 private:
  void ReadHeaders();
  void CountRecords();
  void CheckPassword();
  void ReadIndexHeaders();
  void ReadBlobHeaders();
  // The blob header of a record's field, or null when the headers hold none.
  const TBlobHeader* BlobHeader(int32_t record, int32_t field) const;
  bool DecodeBlob(const TBlobHeader& header, std::string& value, std::string& fault);
  int64_t RecordOffset(int32_t record) const {
    return header_size_ + int64_t{record} * layout_.RecordSize();
  }

  std::string table_name_;
  TTableFiles files_;
  std::string password_;
  TCipher_Rijndael cipher_;
  TTableHeader header_;
  std::vector<TFieldHeader> fields_;
  TRecordLayout layout_;
  int64_t header_size_ = 0;
  int32_t expected_ = 0;
  int32_t present_ = 0;
  std::optional<std::vector<TIndexHeader>> indexes_;
  std::string index_fault_;
  bool auto_indexes_seen_ = false;
  std::vector<int32_t> blob_fields_;
  int32_t blob_block_size_ = kDefaultBlobBlockSize;
  std::string blob_fault_;
  TBlobHeaderImage blob_image_;
};

}  // namespace hintarium::edb
