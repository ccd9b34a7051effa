/*
 * Reads a damaged table straight from its file bytes without writing them, so that its readable
 * parts can be rebuilt. The constructor decodes the .dat table and field headers and throws if it
 * cannot, then counts the records, checks the password of an encrypted table, reads the .idx index
 * definitions and reads the .bif blob headers. For the .idx and .bif steps it records a fault
 * string instead of throwing. Each step depends on the one before it: counting needs header_size_
 * and the layout, the password check needs present_, and the blob headers need blob_fields_.
 * Records and blob values are then read on demand by number, each checked against the readable
 * pages and, where applicable, against a CRC text, using the cipher keyed once in the constructor.
 */
#include "edb/tables/table_salvage.h"

#include <algorithm>
#include <cstring>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/compression.h"
#include "edb/tables/easy_data_manager.h"
#include "edb/tables/field_types.h"

namespace hintarium::edb {

namespace {

// Fixed size of the .idx header; the index count is read from its offset 4.
constexpr size_t kIdxHeaderSize = 16;

// The largest plain size `stored` bytes can decode to at `level` (deflate expands at most
// about 1032:1; a PPMd block of up to 1638400 bytes takes at least ten stored bytes), so that
// a damaged PlainSize never asks for more memory than the value can need.
int64_t MaxPlainSize(uint8_t level, int64_t stored) {
  switch (level) {
    case clNone:
      return stored;
    case clFastest:
      return stored * 1032 + 1024;
    default:
      return (stored / 10 + 1) * 1638400;
  }
}

}  // namespace

TTableSalvage::TTableSalvage(const std::string& table_name, TTableFiles files,
                             const std::string& password)
    : table_name_(table_name), files_(std::move(files)), password_(password.substr(0, 255)) {
  ReadHeaders();
  CountRecords();
  if (header_.Encrypted) {
    cipher_.InitKey(password_);
    CheckPassword();
  }
  ReadIndexHeaders();
  ReadBlobHeaders();
}

void TTableSalvage::ReadHeaders() {
  const TSalvagedFile& dat = files_.Dat;
  const std::string file = table_name_ + ".dat";
  const std::string stop = "The table header of " + file + " can't be read: ";
  if (!dat.Fault.empty()) throw Exception(stop + dat.Fault);
  const auto* bytes = reinterpret_cast<const uint8_t*>(dat.Bytes.data());
  const int64_t size = static_cast<int64_t>(dat.Bytes.size());
  // Reads at most the current version's fixed header size, because the real version and header
  // size are not known until the version is detected.
  const int64_t head = std::min<int64_t>(size, TableHeaderFixedSize(kInternalCurrentVersion));
  if (!dat.Readable(0, head)) throw Exception(stop + dat.Damage());
  const double version = DetectTableVersion(bytes, static_cast<size_t>(head), size);
  if (version > kInternalCurrentVersion) {
    throw Exception(stop + "its version " + std::to_string(version) + " is above 4.50");
  }
  // The fixed header size depends on the version just detected, so the length check is repeated
  // with it.
  const int32_t fixed = TableHeaderFixedSize(version);
  if (size < fixed) throw Exception(stop + "the file is shorter than a table header");
  header_ = DecodeTableHeader(bytes, version);
  // Computed in 64 bits, so a huge or negative FieldCount is caught by the check below instead of
  // overflowing.
  const int64_t field_bytes = int64_t{header_.FieldCount} * FieldHeaderSize(version);
  if (header_.FieldCount < 0 || fixed + field_bytes > size) {
    throw Exception(stop + "FieldCount " + std::to_string(header_.FieldCount) +
                    " does not fit the file");
  }
  if (!dat.Readable(fixed, field_bytes)) {
    throw Exception("The field headers of " + file + " can't be read: " + dat.Damage());
  }
  for (int32_t i = 0; i < header_.FieldCount; ++i) {
    fields_.push_back(
        DecodeFieldHeader(bytes + fixed + int64_t{i} * FieldHeaderSize(version), version));
    const TFieldHeader& field = fields_.back();
    // A single field with an impossible type or width stops the salvage, since the record layout
    // would be wrong.
    if (!ValidStoredFieldSize(field.DataType, field.Size)) {
      throw Exception("The field headers of " + file + " can't be read: field \"" + field.Name +
                      "\" has type " + std::to_string(field.DataType) + " and width " +
                      std::to_string(field.Size));
    }
    if (IsBlobFieldType(field.DataType)) blob_fields_.push_back(i);
  }
  try {
    // A layout that cannot be built raises the same message as an unreadable field header.
    layout_ = TRecordLayout(fields_, version);
  } catch (const std::exception& e) {
    throw Exception("The field headers of " + file + " can't be read: " + e.what());
  }
  header_size_ = fixed + field_bytes;
  // An empty AutoInc field name becomes "id".
  if (header_.AutoIncFieldName.empty()) header_.AutoIncFieldName = "id";
}

void TTableSalvage::CountRecords() {
  // Counts whole records only; a trailing partial record is dropped. For example, a file of 10000
  // bytes with header_size_ 400 and RecordSize 96 holds 100 records, and a RecordCount of 120 then
  // gives expected 120 and present 100.
  const int64_t in_file =
      (static_cast<int64_t>(files_.Dat.Bytes.size()) - header_size_) / layout_.RecordSize();
  const int32_t whole = static_cast<int32_t>(std::clamp<int64_t>(in_file, 0, INT32_MAX));
  expected_ = header_.RecordCount >= 0 ? header_.RecordCount : whole;
  present_ = std::min(expected_, whole);
}

int32_t TTableSalvage::MaxRecordID() const {
  int32_t highest = 0;
  // Reads each RecordID from the raw file bytes and skips a record whose ID bytes are unreadable;
  // starting from 0 means negative IDs never count.
  for (int32_t r = 0; r < present_; ++r) {
    const int64_t id_at = RecordOffset(r) + layout_.RecordIdOffset();
    if (!files_.Dat.Readable(id_at, 4)) continue;
    highest = std::max(highest,
                       LoadI32(reinterpret_cast<const uint8_t*>(files_.Dat.Bytes.data()) + id_at));
  }
  return highest;
}

bool TTableSalvage::ReadRecord(int32_t record, std::vector<uint8_t>& image, std::string& fault) {
  if (record < 0 || record >= present_) {
    fault = "beyond the end of " + table_name_ + ".dat";
    return false;
  }
  const int64_t at = RecordOffset(record);
  if (!files_.Dat.Readable(at, layout_.RecordSize())) {
    fault = "it lies in a page of " + table_name_ + ".dat that can't be read";
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(files_.Dat.Bytes.data()) + at;
  image.assign(bytes, bytes + layout_.RecordSize());
  // Unencrypted records are returned without any check.
  if (!header_.Encrypted) return true;
  const size_t data_size = static_cast<size_t>(layout_.DataSize());
  // Only the data area is decrypted; the CRC text is then read through the layout and compared
  // with the CRC of that decrypted area.
  cipher_.DecodeBuffer(image.data(), image.data(), data_size);
  const std::string stored = TRecordImage(layout_, image.data()).CrcText();
  // An empty CRC text counts as a mismatch.
  if (stored.empty() || stored != TEasyDataManager::CountBufferCrc(image.data(), data_size)) {
    fault = "its CRC text does not match";
    return false;
  }
  return true;
}

void TTableSalvage::CheckPassword() {
  std::vector<uint8_t> image;
  std::string fault;
  bool readable = false;
  // Returns at the first record that decrypts to its CRC text. It throws only when some record's
  // bytes were readable yet none decrypted, so a table with no records or no readable pages
  // passes.
  for (int32_t r = 0; r < present_; ++r) {
    if (ReadRecord(r, image, fault)) return;
    readable = readable || files_.Dat.Readable(RecordOffset(r), layout_.RecordSize());
  }
  if (readable) throw Exception(OpenResultMessage(kOpenInvalidPassword, table_name_));
}

void TTableSalvage::ReadIndexHeaders() {
  const std::string file = table_name_ + ".idx";
  if (!files_.Idx) {
    index_fault_ = file + " is missing";
    return;
  }
  const TSalvagedFile& idx = *files_.Idx;
  const auto* data = reinterpret_cast<const uint8_t*>(idx.Bytes.data());
  const size_t size = idx.Bytes.size();
  if (!idx.Readable(0, kIdxHeaderSize)) {
    index_fault_ =
        file + ": " + (idx.Complete() ? std::string("shorter than its header") : idx.Damage());
    return;
  }
  // Any failure leaves indexes_ as nullopt, and a count of zero or less is treated as unreadable
  // too.
  const int32_t count = LoadI32(data + 4);
  // Passed to DecodeIndexHeader as a limit; for example, FieldCount 4 gives 10 * 5 * 5 = 250.
  const int64_t max_fields = 10 * (int64_t{header_.FieldCount} + 1) * (header_.FieldCount + 1);
  std::vector<TIndexHeader> headers;
  size_t offset = kIdxHeaderSize;
  bool readable = count > 0;
  for (int32_t i = 0; readable && i < count; ++i) {
    TIndexHeader header;
    size_t used = 0;
    // The decoder gets only the bytes left after offset, and the span it used must also lie in
    // readable pages.
    readable = DecodeIndexHeader(data + offset, size - offset, header_.Version, max_fields, header,
                                 used) &&
               idx.Readable(static_cast<int64_t>(offset), static_cast<int64_t>(used));
    if (!readable) break;
    offset += used;
    headers.push_back(std::move(header));
  }
  if (readable) {
    indexes_ = std::move(headers);
    return;
  }
  index_fault_ = file + ": the index definitions can't be read";
  // Counts only the headers decoded before the failure; more than one name starting with "@" is
  // required.
  auto_indexes_seen_ = std::count_if(headers.begin(), headers.end(), [](const TIndexHeader& h) {
                         return !h.Name.empty() && h.Name[0] == '@';
                       }) > 1;
}

void TTableSalvage::ReadBlobHeaders() {
  // A table without blob fields reads nothing and keeps an empty fault.
  if (blob_fields_.empty()) return;
  const std::string bif_name = table_name_ + ".bif";
  // Both files are needed; when both are missing, the .bif is named.
  if (!files_.Bif || !files_.Bdf) {
    blob_fault_ = (files_.Bif ? table_name_ + ".bdf" : bif_name) + " is missing";
    return;
  }
  const TSalvagedFile& bif = *files_.Bif;
  // The .bif must be read in full; a damaged page rejects every blob value.
  if (!bif.Complete()) {
    blob_fault_ = bif_name + ": " + bif.Damage();
    return;
  }
  try {
    const auto* data = reinterpret_cast<const uint8_t*>(bif.Bytes.data());
    std::vector<uint8_t> plain =
        DecodeBifFile(data, bif.Bytes.size(), header_.Version, table_name_);
    blob_image_ = DecodeBlobImage(plain.data(), plain.size(), table_name_);
  } catch (const std::exception& e) {
    blob_fault_ = e.what();
    return;
  }
  const TBlobFileHeader& head = blob_image_.FileHeader;
  // The field count is checked only when the file holds records. On this or a bad block size, the
  // image is reset so BlobHeader finds nothing.
  if (head.RecordCount > 0 && head.BlobFieldCount != static_cast<int32_t>(blob_fields_.size())) {
    blob_fault_ = bif_name + ": " + std::to_string(head.BlobFieldCount) +
                  " blob fields per record, the table has " + std::to_string(blob_fields_.size());
    blob_image_ = TBlobHeaderImage();
    return;
  }
  if (head.BlockSize <= 0 || head.BlockSize > kMaxBlobBlockSize) {
    blob_fault_ = bif_name + ": block size " + std::to_string(head.BlockSize);
    blob_image_ = TBlobHeaderImage();
    return;
  }
  // Only a valid block size replaces kDefaultBlobBlockSize.
  blob_block_size_ = head.BlockSize;
}

const TBlobHeader* TTableSalvage::BlobHeader(int32_t record, int32_t field) const {
  auto ordinal = std::find(blob_fields_.begin(), blob_fields_.end(), field);
  if (!blob_fault_.empty() || ordinal == blob_fields_.end() || record < 0 ||
      record >= blob_image_.FileHeader.RecordCount) {
    return nullptr;
  }
  // Headers are stored record by record, one per blob field. For example, with blob fields {2, 5},
  // record 3 and field 5 use slot 3 * 2 + 1 = 7.
  const size_t slot = static_cast<size_t>(record) * blob_fields_.size() +
                      static_cast<size_t>(ordinal - blob_fields_.begin());
  return slot < blob_image_.Headers.size() ? &blob_image_.Headers[slot] : nullptr;
}

bool TTableSalvage::BlobStored(int32_t record, int32_t field) const {
  const TBlobHeader* header = BlobHeader(record, field);
  return header != nullptr && !header->Empty();
}

bool TTableSalvage::ReadBlob(int32_t record, int32_t field, std::string& value,
                             std::string& fault) {
  value.clear();
  const TBlobHeader* header = BlobHeader(record, field);
  if (header == nullptr) {
    fault = !blob_fault_.empty() ? blob_fault_ : "the blob headers hold no entry for the record";
    return false;
  }
  // An empty header is a field with no value: success with an empty value.
  if (header->Empty()) return true;
  return DecodeBlob(*header, value, fault);
}

bool TTableSalvage::DecodeBlob(const TBlobHeader& header, std::string& value, std::string& fault) {
  const TSalvagedFile& bdf = *files_.Bdf;
  const std::string bdf_name = table_name_ + ".bdf";
  const int64_t block = blob_block_size_;
  int64_t total = 0;
  // Every run is checked for bounds and readable pages before any byte is copied. For example,
  // with block 512, a run with FirstBlock 3 and BlockCount 2 covers bytes 1536 to 2559.
  for (const TBlobPart& part : header.Parts) {
    const int64_t first = part.FirstBlock, count = part.BlockCount;
    if (first < 0 || count <= 0 ||
        (first + count) * block > static_cast<int64_t>(bdf.Bytes.size())) {
      fault = "its run list reaches past the end of " + bdf_name;
      return false;
    }
    if (!bdf.Readable(first * block, count * block)) {
      fault = "it lies in a page of " + bdf_name + " that can't be read";
      return false;
    }
    total += count * block;
  }
  // StoredSize must fit within the blocks the runs cover.
  if (header.StoredSize < 0 || header.StoredSize > total || header.PlainSize < 0) {
    fault = "its sizes do not fit its runs";
    return false;
  }
  std::vector<uint8_t> stored;
  stored.reserve(static_cast<size_t>(total));
  for (const TBlobPart& part : header.Parts) {
    const char* from = bdf.Bytes.data() + int64_t{part.FirstBlock} * block;
    stored.insert(stored.end(), from, from + int64_t{part.BlockCount} * block);
  }
  // Drops the unused tail of the last block before decryption.
  stored.resize(static_cast<size_t>(header.StoredSize));
  if (header_.Encrypted) cipher_.DecodeBuffer(stored.data(), stored.data(), stored.size());
  const uint8_t level = header_.BLOBCompression;
  if (level == clNone) {
    if (header.PlainSize > header.StoredSize) {
      fault = "its sizes do not fit its runs";
      return false;
    }
    value.assign(stored.begin(), stored.begin() + header.PlainSize);
  } else {
    // clFastest values need a table version of at least 2.199.
    if (level == clFastest && header_.Version < 2.199) {
      fault = "the table version is too old for its compressed values";
      return false;
    }
    std::vector<uint8_t> plain;
    size_t out_size = static_cast<size_t>(header.PlainSize);
    bool done = false;
    // A zero PlainSize, a PlainSize larger than MaxPlainSize allows, or no stored bytes skips
    // decompression and fails below.
    if (header.PlainSize > 0 && header.PlainSize <= MaxPlainSize(level, header.StoredSize) &&
        !stored.empty()) {
      try {
        done = aaDecompressBuffer(stored.data(), stored.size(), plain,
                                  static_cast<TCompressionLevel>(level), out_size);
      } catch (const std::exception&) {
        done = false;
      }
    }
    // The output must be exactly PlainSize bytes.
    if (!done || out_size != static_cast<size_t>(header.PlainSize)) {
      fault = "it does not decompress";
      return false;
    }
    value.assign(plain.begin(), plain.begin() + static_cast<int64_t>(out_size));
  }
  const std::string crc = TEasyDataManager::CountBufferCrc(
      reinterpret_cast<const uint8_t*>(value.data()), value.size());
  // Only the first crc.size() characters of the stored CRC text are compared. On a mismatch the
  // value is cleared, so callers see no value.
  if (header.CrcText.compare(0, crc.size(), crc) != 0) {
    value.clear();
    fault = "its CRC text does not match";
    return false;
  }
  return true;
}

}  // namespace hintarium::edb
