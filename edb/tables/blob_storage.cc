/*
 * Keeps a table's blob values: one header slot per blob field and record in slots_, with blob_map_
 * giving each record's first slot. The slots are loaded from the .bif image and saved back by
 * SaveHeaders. Values are compressed, encrypted and padded to whole blocks, given runs from the
 * free list, and handed to the manager's log for writing into the .bdf. Runs of replaced or
 * deleted values wait in pending_ and join the free list only after a saved image no longer names
 * them. Check walks every slot and run to report overlaps, strays and unreadable values.
 */
#include "edb/tables/blob_storage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "edb/container/abstract_file.h"
#include "edb/container/cipher.h"
#include "edb/container/compression.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"
#include "edb/tables/system_info.h"

namespace hintarium::edb {

namespace {

constexpr const char* kRead = "aaReadBLOBValue";
constexpr const char* kWrite = "aaWriteBLOBValue";

// Every message names the operation as a TEasyDataManager method, for example "Error in
// TEasyDataManager.aaReadBLOBValue - crc error".
std::string Error(const char* operation, const std::string& text) {
  return std::string("Error in TEasyDataManager.") + operation + " - " + text;
}

// The largest plain size a stored value of `stored` bytes can decode to at `level`: deflate
// expands at most about 1032:1; a PPMd block of at most 1638400 input bytes takes at least
// ten stored bytes (length, info word, coder flush).
int64_t MaxPlainSize(uint8_t level, int64_t stored) {
  switch (level) {
    case clNone:
      return stored;
    case clFastest:
      return stored * 1032 + 1024;
    default:
      // Example: 25 stored bytes at a level other than clNone or clFastest allow at most (2 + 1) *
      // 1638400 = 4915200 plain bytes.
      return (stored / 10 + 1) * 1638400;
  }
}

// Returns the indices of the blob-type fields in field order. A value's ordinal is its position in
// this list.
std::vector<int32_t> BlobFieldsOf(const std::vector<TFieldHeader>& fields) {
  std::vector<int32_t> result;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (IsBlobFieldType(fields[i].DataType)) result.push_back(static_cast<int32_t>(i));
  }
  return result;
}

}  // namespace

TBlobStorage::TBlobStorage(TEasyDataManager& manager) : manager_(manager) {}

// Resets everything read from or derived for the files, but not blob_fields_ or the read-ahead
// window; both callers set blob_fields_ again right after.
void TBlobStorage::Clear() {
  file_header_ = TBlobFileHeader();
  slots_.clear();
  blob_map_.clear();
  free_list_.Clear();
  pending_.clear();
  block_count_ = 0;
}

void TBlobStorage::CreateForNewTable() {
  Clear();
  blob_fields_ = BlobFieldsOf(manager_.Fields());
  file_header_.BlockSize = manager_.BLOBBlockSize();
  // Checked before anything is written, since the block size multiplies every run position.
  if (file_header_.BlockSize <= 0 || file_header_.BlockSize > kMaxBlobBlockSize) {
    throw Exception("Error in TEasyDataManager.CreateTable - illegal blob block size !");
  }
  file_header_.BlobFieldCount = static_cast<int32_t>(blob_fields_.size());
  // With no records, saving also empties the .bdf file.
  SaveHeaders();
}

void TBlobStorage::Load() {
  Clear();
  blob_fields_ = BlobFieldsOf(manager_.Fields());
  const std::string& table = manager_.TableName();
  TAbstractFile* bif = manager_.BifFile();
  TAbstractFile* bdf = manager_.BdfFile();
  // A negative reported size reads as an empty file, which DecodeBifFile or DecodeBlobImage then
  // reject.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(bif->GetSize(), 0)));
  bif->SetPosition(0);
  bif->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  std::vector<uint8_t> plain =
      DecodeBifFile(bytes.data(), bytes.size(), manager_.Header().Version, table);
  TBlobHeaderImage image = DecodeBlobImage(plain.data(), plain.size(), table);
  const int32_t b = static_cast<int32_t>(blob_fields_.size());
  // A table with records must have as many headers per record as it now has blob fields. With no
  // records, the stored count is ignored and replaced.
  if (image.FileHeader.RecordCount > 0 && image.FileHeader.BlobFieldCount != b) {
    throw EBlobHeadersError("Table is corrupted - blob headers are damaged. TableName = " + table);
  }
  file_header_ = image.FileHeader;
  file_header_.BlobFieldCount = b;
  // Counts whole blocks only: a 1300-byte .bdf at block size 512 holds 2 blocks.
  block_count_ = std::max(bdf->GetSize(), 0) / file_header_.BlockSize;
  // Needs block_count_ set first, as every run is checked against it.
  ValidateRuns(image);
  slots_ = std::move(image.Headers);
  free_list_ = TaaBLOBPartsArray(std::move(image.FreeList));
  blob_map_.resize(static_cast<size_t>(file_header_.RecordCount));
  // The image stores records in order, so record r starts at slot r * b.
  for (int32_t r = 0; r < file_header_.RecordCount; ++r) blob_map_[r] = r * b;
  // The stored block size overrides the one set on the manager.
  manager_.SetBLOBBlockSize(file_header_.BlockSize);
}

void TBlobStorage::ValidateRuns(const TBlobHeaderImage& image) const {
  auto inside = [this](const TBlobPart& part) {
    return int64_t{part.FirstBlock} + part.BlockCount <= block_count_;
  };
  bool ok = std::all_of(image.FreeList.begin(), image.FreeList.end(), inside);
  for (const TBlobHeader& header : image.Headers) {
    ok = ok && std::all_of(header.Parts.begin(), header.Parts.end(), inside);
  }
  if (!ok) {
    throw EBlobHeadersError(
        "Table is corrupted - blob runs lie outside the blob file. "
        "TableName = " +
        manager_.TableName());
  }
}

// Maps a field index to its position among the blob fields; a non-blob field raises an error
// naming the operation.
int32_t TBlobStorage::BlobOrdinal(int32_t field, const char* operation) const {
  auto it = std::find(blob_fields_.begin(), blob_fields_.end(), field);
  if (it == blob_fields_.end()) {
    throw Exception(Error(operation, "field " + std::to_string(field) + " is not a blob field."));
  }
  return static_cast<int32_t>(it - blob_fields_.begin());
}

int32_t TBlobStorage::Slot(int32_t field, int32_t record, const char* operation) const {
  const int32_t ordinal = BlobOrdinal(field, operation);
  if (record < 0 || record >= file_header_.RecordCount) {
    throw Exception(Error(operation, "invalid record number " + std::to_string(record) + "."));
  }
  // Example with 3 blob fields: a record whose map entry is 6 keeps its second blob field in slot
  // 7.
  return blob_map_[static_cast<size_t>(record)] + ordinal;
}

const TBlobHeader& TBlobStorage::Header(int32_t field, int32_t record) const {
  return slots_[static_cast<size_t>(Slot(field, record, kRead))];
}

// The map must hold one entry per record, or the new record would get a wrong number.
void TBlobStorage::AddRecord() {
  if (static_cast<int32_t>(blob_map_.size()) != file_header_.RecordCount) {
    throw Exception(
        "TEasyDataManager.aaAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
  }
  // New slots are appended at the end rather than placed at r * b; CompactSlots restores that
  // order before saving.
  blob_map_.push_back(static_cast<int32_t>(slots_.size()));
  slots_.resize(slots_.size() + blob_fields_.size());
  ++file_header_.RecordCount;
}

void TBlobStorage::DeleteRecord(int32_t record) {
  if (record < 0 || record >= file_header_.RecordCount) {
    throw Exception("TEasyDataManager.aaDeleteBLOBRecord - invalid record number " +
                    std::to_string(record) + ".");
  }
  for (int32_t field : blob_fields_) {
    if (slots_[static_cast<size_t>(Slot(field, record, kWrite))].StoredSize > 0) {
      DeleteBLOBValue(field, record);
    }
  }
  // The last record takes the deleted record's number, and its slots stay where they are. The
  // deleted record's cleared slots are left unreferenced until CompactSlots drops them.
  blob_map_[static_cast<size_t>(record)] = blob_map_.back();
  blob_map_.pop_back();
  --file_header_.RecordCount;
}

// Clears the slot now but queues its runs in pending_, so they are not reused while the .bif on
// file still names them.
void TBlobStorage::DeleteBLOBValue(int32_t field, int32_t record) {
  TBlobHeader& header = slots_[static_cast<size_t>(Slot(field, record, kWrite))];
  // Free once the header image on file no longer names them (SaveHeaders).
  pending_.insert(pending_.end(), header.Parts.begin(), header.Parts.end());
  header.Clear();
}

void TBlobStorage::CompactSlots() {
  const size_t b = blob_fields_.size();
  // Skips the rebuild when the slot count already equals records times blob fields.
  if (slots_.size() == blob_map_.size() * b) return;
  std::vector<TBlobHeader> compact;
  compact.reserve(blob_map_.size() * b);
  for (size_t r = 0; r < blob_map_.size(); ++r) {
    for (size_t k = 0; k < b; ++k) {
      // Moves each record's slots to r * b in record order, the layout that Load and
      // DecodeBlobImage assume.
      compact.push_back(std::move(slots_[static_cast<size_t>(blob_map_[r]) + k]));
    }
    blob_map_[r] = static_cast<int32_t>(r * b);
  }
  slots_ = std::move(compact);
}

// A read-only table writes nothing and keeps its pending runs.
void TBlobStorage::SaveHeaders() {
  if (manager_.ReadOnly()) return;
  std::vector<const TBlobHeader*> headers;
  // With no records every block is free, so the free list, the pending runs and the .bdf contents
  // are dropped instead of tracked.
  if (file_header_.RecordCount == 0) {
    // An empty table starts its blob file afresh.
    free_list_.Clear();
    pending_.clear();
    block_count_ = 0;
    manager_.BdfFile()->SetSize(0);
  } else {
    // Compacted first so the image lists headers in record order.
    CompactSlots();
    headers.reserve(slots_.size());
    for (const TBlobHeader& header : slots_) headers.push_back(&header);
  }
  std::vector<uint8_t> file =
      EncodeBifFile(EncodeBlobImage(file_header_, headers, free_list_.Parts()));
  manager_.ReplaceBifFile(file);
  // Recorded after encoding, since EncodeBlobImage takes the count from the list itself.
  file_header_.FreePartCount = free_list_.Count();
  // The image on file no longer names the runs of replaced values: they may be reused now.
  free_list_.Release(pending_);
  pending_.clear();
}

std::vector<uint8_t> TBlobStorage::ReadRuns(const TBlobHeader& header) {
  TAbstractFile* bdf = manager_.BdfFile();
  const int64_t block_size = file_header_.BlockSize;
  int64_t total = 0;
  // block_size is 64-bit, so each product is formed in 64 bits.
  for (const TBlobPart& part : header.Parts) total += part.BlockCount * block_size;
  // The runs must hold the stored bytes, and the whole buffer must fit an int32 length for the
  // file reads.
  if (total < header.StoredSize || total > INT32_MAX) {
    throw Exception(Error(kRead, "blob runs do not hold the value."));
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(total));
  size_t offset = 0;
  for (const TBlobPart& part : header.Parts) {
    const int64_t position = part.FirstBlock * block_size;
    const int64_t bytes = part.BlockCount * block_size;
    if (position + bytes > bdf->GetSize()) {
      throw Exception(Error(kRead, "blob runs lie outside the blob file."));
    }
    // offset advances by each run's full byte count, so the runs sit back to back and the stored
    // value starts at the front of the buffer.
    ReadBlocks(position, bytes, buffer.data() + offset);
    offset += static_cast<size_t>(bytes);
  }
  return buffer;
}

// Reads bytes at position from the .bdf, going through a read-ahead window while window.on is set;
// Check sets it.
void TBlobStorage::ReadBlocks(int64_t position, int64_t bytes, uint8_t* to) {
  constexpr int64_t kReadAheadBytes = int64_t{1} << 20;
  TAbstractFile* bdf = manager_.BdfFile();
  ReadAhead& window = read_ahead_;
  auto inside = [&] {
    return position >= window.start &&
           position + bytes <= window.start + static_cast<int64_t>(window.bytes.size());
  };
  // On a miss, the window reloads from position with at least 1 MiB or the request, cut at the
  // file's end. For example, a 512-byte run at 0 of a 3 MiB file loads the first 1 MiB, and later
  // runs inside it are copied without a file read.
  if (window.on && !inside()) {
    window.bytes.resize(static_cast<size_t>(
        std::min<int64_t>(std::max(bytes, kReadAheadBytes), bdf->GetSize() - position)));
    try {
      bdf->SetPosition(static_cast<int32_t>(position));
      bdf->ReadBuffer(window.bytes.data(), static_cast<int32_t>(window.bytes.size()));
      window.start = position;
    } catch (const std::exception&) {
      window.bytes.clear();  // the value's own read below says what failed
    }
  }
  // The window can still miss when the file ends before the request; the direct read below then
  // reports the failure.
  if (window.on && inside()) {
    std::memcpy(to, window.bytes.data() + (position - window.start), static_cast<size_t>(bytes));
    return;
  }
  bdf->SetPosition(static_cast<int32_t>(position));
  bdf->ReadBuffer(to, static_cast<int32_t>(bytes));
}

void TBlobStorage::ReadBLOBValue(std::string& value, int32_t field, int32_t record) {
  value.clear();
  // A blob file without records has no slots, and any request reads as empty.
  if (file_header_.RecordCount == 0) return;
  if (slots_[static_cast<size_t>(Slot(field, record, kRead))].Empty()) return;
  // Writing the log out saves the header image, which may renumber the slots.
  if (manager_.Log() != nullptr && !manager_.Log()->Empty()) manager_.WriteLogNow();
  ReadValue(value, slots_[static_cast<size_t>(Slot(field, record, kRead))], true);
}

void TBlobStorage::ReadValue(std::string& value, const TBlobHeader& header, bool check_version) {
  const uint8_t level = manager_.Header().BLOBCompression;
  // Old tables at clFastest are refused; RewriteAllValues passes false to skip this check.
  if (check_version && level == clFastest && manager_.Header().Version < 2.199) {
    throw Exception(Error(kRead, "table version too old."));
  }
  std::vector<uint8_t> buffer = ReadRuns(header);
  if (manager_.Header().Encrypted) {
    if (manager_.Password().empty()) throw Exception(Error(kRead, "no password specified."));
    try {
      // Only StoredSize bytes are decrypted; the padding of the last block is left as is.
      manager_.Cipher().DecodeBuffer(buffer.data(), buffer.data(),
                                     static_cast<size_t>(header.StoredSize));
    } catch (const std::exception&) {
      throw Exception(Error(kRead, "decoding error."));
    }
  }
  const std::string sizes = ", tSize = " + std::to_string(header.PlainSize) +
                            ", hSize = " + std::to_string(header.StoredSize);
  if (level != clNone) {
    std::vector<uint8_t> plain;
    size_t out_size = static_cast<size_t>(header.PlainSize);
    bool done = false;
    // Sizes outside 1..MaxPlainSize skip decompression and are reported with k = 0, instead of
    // allocating for a damaged header.
    if (header.PlainSize > 0 && header.PlainSize <= MaxPlainSize(level, header.StoredSize)) {
      try {
        done = aaDecompressBuffer(buffer.data(), static_cast<size_t>(header.StoredSize), plain,
                                  static_cast<TCompressionLevel>(level), out_size);
      } catch (const std::exception&) {
        throw Exception(Error(kRead, "decompressing error, mode=" + std::to_string(level) + "."));
      }
    } else {
      out_size = 0;
    }
    const std::string mode =
        "mode = " + std::to_string(level) + ", k = " + std::to_string(out_size) + sizes;
    if (!done) throw Exception(Error(kRead, "aaDecompress decompressing error! " + mode));
    if (out_size != static_cast<size_t>(header.PlainSize)) {
      throw Exception(Error(kRead, "decompressing error! " + mode));
    }
    value.assign(reinterpret_cast<const char*>(plain.data()), out_size);
  } else {
    // Without compression, the value is the first PlainSize stored bytes, so it cannot be longer
    // than StoredSize.
    if (header.PlainSize > header.StoredSize) throw Exception(Error(kRead, "crc error"));
    value.assign(reinterpret_cast<const char*>(buffer.data()),
                 static_cast<size_t>(header.PlainSize));
  }
  const std::string crc = TEasyDataManager::CountBufferCrc(
      reinterpret_cast<const uint8_t*>(value.data()), value.size());
  // The stored CRC text must begin with the CRC computed over the plain value. On a mismatch, the
  // value is cleared before throwing.
  for (size_t i = 0; i < crc.size(); ++i) {
    if (i >= header.CrcText.size() || header.CrcText[i] != crc[i]) {
      value.clear();
      throw Exception(Error(kRead, "crc error"));
    }
  }
}

// Computes the CRC of the plain bytes, compresses at the table's level, and encrypts in place when
// the table is encrypted. It records the sizes and CRC in header and leaves Parts to the caller.
std::vector<uint8_t> TBlobStorage::EncodeValue(const uint8_t* plain, size_t size,
                                               TBlobHeader& header) {
  std::string crc;
  try {
    crc = TEasyDataManager::CountBufferCrc(plain, size);
  } catch (const std::exception&) {
    throw Exception(Error(kWrite, "crc calc error"));
  }
  const uint8_t level = manager_.Header().BLOBCompression;
  std::vector<uint8_t> stored;
  if (level != clNone) {
    size_t out_size = 0;
    if (!aaCompressBuffer(plain, size, stored, static_cast<TCompressionLevel>(level), out_size) ||
        out_size > INT32_MAX) {
      throw Exception(Error(
          kWrite, "aaCompress compressing error! mode = " + std::to_string(level) + ", tSize = " +
                      std::to_string(size) + ", hSize = " + std::to_string(out_size)));
    }
    // Trims the compression buffer to the bytes actually produced.
    stored.resize(out_size);
  } else {
    stored.assign(plain, plain + size);
  }
  if (manager_.Header().Encrypted) {
    if (manager_.Password().empty()) throw Exception(Error(kWrite, "no password specified."));
    try {
      manager_.Cipher().EncodeBuffer(stored.data(), stored.data(), stored.size());
    } catch (const std::exception&) {
      throw Exception(Error(kWrite, "decoding error."));
    }
  }
  // StoredSize is the size after compression and encryption, which is also how many bytes the
  // reader decrypts and decompresses.
  header.StoredSize = static_cast<int32_t>(stored.size());
  header.PlainSize = static_cast<int32_t>(size);
  header.CrcText = crc;
  return stored;
}

void TBlobStorage::WriteBLOBValue(const std::string& value, int32_t field, int32_t record) {
  if (file_header_.RecordCount == 0) return;
  if (manager_.ReadOnly()) throw Exception(Error(kWrite, "table is in ReadOnly mode!"));
  // The slot is resolved before any change, so a bad field or record fails without freeing
  // anything.
  const int32_t slot = Slot(field, record, kWrite);
  // An empty value is kept as a cleared header, with its runs queued for freeing.
  if (value.empty()) {
    DeleteBLOBValue(field, record);
    return;
  }
  const uint8_t* plain = reinterpret_cast<const uint8_t*>(value.data());
  size_t size = value.size();
  // The 8-byte graphic header is not stored; the value is kept from the bitmap on.
  if (IsStreamGraphic(plain, size)) {
    plain += kGraphicHeaderSize;
    size -= kGraphicHeaderSize;
  }
  if (size > INT32_MAX) throw Exception(Error(kWrite, "value too large."));
  TBlobHeader header;
  std::vector<uint8_t> stored = EncodeValue(plain, size, header);
  const int64_t block_size = file_header_.BlockSize;
  // Rounds up to whole blocks: 700 stored bytes at block size 512 need 2 blocks, zero-padded to
  // 1024 bytes.
  const int64_t need = (int64_t{header.StoredSize} + block_size - 1) / block_size;
  stored.resize(static_cast<size_t>(need * block_size), 0);
  // May grow block_count_ when the free list cannot cover the need.
  header.Parts = free_list_.Allocate(static_cast<int32_t>(need), block_count_);

  TBlobHeader& target = slots_[static_cast<size_t>(slot)];
  // The old runs go to pending_ rather than the free list, as the .bif on file names them until
  // the next SaveHeaders.
  pending_.insert(pending_.end(), target.Parts.begin(), target.Parts.end());
  // The runs are copied because header is moved into the slot below.
  std::vector<TBlobPart> runs = header.Parts;
  target = std::move(header);
  // The bytes reach the .bdf through the log rather than here, which is why reads write the log
  // out first.
  manager_.Log()->AddBlob(std::move(stored), std::move(runs), aaGetTickCount());
  manager_.CheckFlush();
}

// Reads every stored value and writes it back, so each gets newly encoded bytes and fresh runs,
// and its old runs go to pending_. check_version is false so that values of old tables can be
// read.
void TBlobStorage::RewriteAllValues() {
  std::string value;
  for (int32_t record = 0; record < file_header_.RecordCount; ++record) {
    for (int32_t field : blob_fields_) {
      // The log holds the previous write, and writing it out can renumber the slots, so it is
      // flushed before the slot is looked up.
      if (manager_.Log() != nullptr && !manager_.Log()->Empty()) manager_.WriteLogNow();
      const TBlobHeader& header = slots_[static_cast<size_t>(Slot(field, record, kRead))];
      if (header.Empty()) continue;
      ReadValue(value, header, false);
      WriteBLOBValue(value, field, record);
    }
  }
}

std::string TBlobStorage::FieldName(int32_t ordinal) const {
  return manager_.Fields()[static_cast<size_t>(blob_fields_[static_cast<size_t>(ordinal)])].Name;
}

// Returns one text per fault found, or an empty list when none is found.
std::vector<std::string> TBlobStorage::Check() {
  std::vector<std::string> faults;
  const std::string table = manager_.TableName();
  if (blob_fields_.empty()) return faults;  // a table without blob fields keeps no blob files
  // A count mismatch is reported but not fatal; the walk continues with the blob file's own count.
  if (file_header_.RecordCount != manager_.RecordCount()) {
    faults.push_back(table + ": blob record count " + std::to_string(file_header_.RecordCount) +
                     " differs from the record count " + std::to_string(manager_.RecordCount()));
  }
  // The log is written out first so the .bdf holds every value the slots name.
  if (manager_.Log() != nullptr && !manager_.Log()->Empty()) manager_.WriteLogNow();
  // 0 unused, 1 used by a value, 2 free.
  std::vector<uint8_t> state(static_cast<size_t>(std::max(block_count_, 0)), 0);
  // `owner` names the holder of the runs; called only for a fault.
  auto mark = [&](const TBlobPart& part, uint8_t as, const auto& owner) {
    // Blocks are counted in 64 bits, so a run ending near INT32_MAX cannot overflow the loop.
    for (int64_t b = part.FirstBlock; b < int64_t{part.FirstBlock} + part.BlockCount; ++b) {
      if (b < 0 || b >= block_count_) {
        faults.push_back(table + ": " + owner() + " names block " + std::to_string(b) +
                         " outside the blob file (" + std::to_string(block_count_) + " blocks)");
        // Reports one fault per run that leaves the file; the rest of that run is not marked.
        return;
      }
      uint8_t& s = state[static_cast<size_t>(b)];
      // A block claimed twice is reported with both claims, and the later claim replaces the mark.
      if (s != 0) {
        faults.push_back(table + ": blob block " + std::to_string(b) + " is " +
                         (s == 1 ? "used" : "free") + " and also " + (as == 1 ? "used" : "free") +
                         " by " + owner());
      }
      s = as;
    }
  };
  const size_t fields = blob_fields_.size();
  // v counts slots in record order: value v is blob field v % fields of record v / fields.
  auto slot_of = [&](size_t value) -> const TBlobHeader& {
    return slots_[static_cast<size_t>(blob_map_[value / fields]) + value % fields];
  };
  // Every value is read back in the order of its first block, so that the read-ahead window
  // serves values written side by side, however the records that own them are ordered.
  // Each value beside its first block, sorted by (block, value): values of one block keep
  // their record order.
  std::vector<std::pair<int64_t, size_t>> stored;
  for (size_t v = 0; v < size_t(std::max(file_header_.RecordCount, 0)) * fields; ++v) {
    const TBlobHeader& header = slot_of(v);
    if (!header.Empty())
      stored.emplace_back(header.Parts.empty() ? -1 : int64_t{header.Parts[0].FirstBlock}, v);
  }
  // Pairs sort by block first and by value second.
  std::sort(stored.begin(), stored.end());
  std::map<size_t, std::string> unreadable;
  {
    // Switches the window on for the reads below, and resets it, buffered bytes included, when the
    // block ends.
    struct WindowOn {
      ReadAhead& window;
      explicit WindowOn(ReadAhead& w) : window(w) { window.on = true; }
      ~WindowOn() { window = ReadAhead(); }
    } window_on(read_ahead_);
    std::string value;
    for (const auto& [first_block, v] : stored) {
      try {
        ReadValue(value, slot_of(v), true);
      } catch (const std::exception& e) {
        // A read failure is kept per value and reported below with the record and field that own
        // it.
        unreadable[v] = e.what();
      }
    }
  }
  // Runs are marked in record order, so a double claim names the later record.
  for (int32_t r = 0; r < file_header_.RecordCount; ++r) {
    for (size_t k = 0; k < fields; ++k) {
      size_t v = static_cast<size_t>(r) * fields + k;
      auto owner = [&] {
        return "record " + std::to_string(r) + " field \"" + FieldName(static_cast<int32_t>(k)) +
               "\"";
      };
      for (const TBlobPart& part : slot_of(v).Parts) mark(part, 1, owner);
      auto error = unreadable.find(v);
      if (error != unreadable.end())
        faults.push_back(table + ": " + owner() + ": " + error->second);
    }
  }
  // Free and pending runs are marked after all values, so an overlap with a value is reported
  // against the free run.
  for (const TBlobPart& part : free_list_.Parts())
    mark(part, 2, [] { return std::string("the free list"); });
  for (const TBlobPart& part : pending_) {
    mark(part, 2, [] { return std::string("a value freed since the last header image"); });
  }
  return faults;
}

}  // namespace hintarium::edb

namespace hintarium::edb {
// Reaches the TBlobStorage behind the manager's blob interface; a dynamic_cast on a reference
// throws std::bad_cast if the object is of another type.
TBlobStorage& BlobStorageOf(TEasyDataManager& manager) {
  return dynamic_cast<TBlobStorage&>(*manager.Blobs());
}
}  // namespace hintarium::edb
