#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edb/tables/blob_format.h"
#include "edb/tables/blob_free_list.h"
#include "edb/tables/table_hooks.h"

namespace hintarium::edb {

class TEasyDataManager;

// The blob storage of one open table: the blob file header, one blob header per record and
// blob field (TaaBLOBHeadersArray), blobMap from physical record numbers to the first header
// slot of the record, the free list and the number of blocks in .bdf. Values go to .bdf
// through the manager's write-behind log; the header image goes to .bif at each flush.
//
// The runs of a value that is replaced or deleted are kept aside until the next header
// image is written (which no longer names them) and only then join the free list, so the
// blocks of a value named by the image on file are never reused before that image is
// replaced: a crash in between leaves every value of the image on file intact and no block
// named twice.
class TBlobStorage : public TTableBlobs {
 public:
  explicit TBlobStorage(TEasyDataManager& manager);

  void CreateForNewTable() override;
  void Load() override;
  int32_t RecordCount() const override { return file_header_.RecordCount; }
  void AddRecord() override;
  void DeleteRecord(int32_t record) override;
  void SaveHeaders() override;
  void RewriteAllValues() override;
  void Clear() override;

  // The plain value of a blob field of a physical record (empty when it has none).
  void ReadBLOBValue(std::string& value, int32_t field, int32_t record);
  // Stores `value` (compressed, encrypted) as the field's value; an empty value deletes it.
  void WriteBLOBValue(const std::string& value, int32_t field, int32_t record);
  // Empties the header; its runs join the free list after the next header image.
  void DeleteBLOBValue(int32_t field, int32_t record);

  // Faults of the stored structures, one text each: blob record count, runs outside .bdf,
  // blocks used twice or used and free, values that do not read back (CRC texts).
  std::vector<std::string> Check();

  // State, for checks and tests.
  const TBlobFileHeader& FileHeader() const { return file_header_; }
  const TBlobHeader& Header(int32_t field, int32_t record) const;
  const std::vector<int32_t>& BlobMap() const { return blob_map_; }
  const TaaBLOBPartsArray& FreeList() const { return free_list_; }
  // Runs of replaced and deleted values waiting for the next header image.
  const std::vector<TBlobPart>& PendingRuns() const { return pending_; }
  int32_t BlockCount() const { return block_count_; }

 private:
  int32_t Slot(int32_t field, int32_t record, const char* operation) const;
  int32_t BlobOrdinal(int32_t field, const char* operation) const;
  void ReadValue(std::string& value, const TBlobHeader& header, bool check_version);
  std::vector<uint8_t> ReadRuns(const TBlobHeader& header);
  // Reads `bytes` of .bdf at `position`; during Check through the read-ahead window.
  void ReadBlocks(int64_t position, int64_t bytes, uint8_t* to);
  std::vector<uint8_t> EncodeValue(const uint8_t* plain, size_t size, TBlobHeader& header);
  void ValidateRuns(const TBlobHeaderImage& image) const;
  void CompactSlots();
  std::string FieldName(int32_t ordinal) const;

  TEasyDataManager& manager_;
  TBlobFileHeader file_header_;
  std::vector<TBlobHeader> slots_;  // TaaBLOBHeadersArray
  std::vector<int32_t> blob_map_;
  TaaBLOBPartsArray free_list_;
  std::vector<TBlobPart> pending_;
  std::vector<int32_t> blob_fields_;  // field numbers of the blob fields, in field order
  int32_t block_count_ = 0;

  // While Check reads every value: a window of .bdf read in one piece, so that a container
  // page holding several small values is read and decoded once, not once per value.
  struct ReadAhead {
    bool on = false;
    int64_t start = 0;
    std::vector<uint8_t> bytes;
  };
  ReadAhead read_ahead_;
};

}  // namespace hintarium::edb

namespace hintarium::edb {
// The blob storage of a manager of a table with blob fields.
TBlobStorage& BlobStorageOf(TEasyDataManager& manager);
}  // namespace hintarium::edb
