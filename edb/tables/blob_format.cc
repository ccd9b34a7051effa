/*
 * Converts a table's blob headers to and from plain image bytes, and wraps that image in .bif file
 * bytes. EncodeBlobImage writes the file header, then one fixed-size header per slot whose offset
 * points at its run list, then the run lists in slot order, and the free list last.
 * DecodeBlobImage reads the same layout back and bounds-checks every count, offset and run before
 * using it; on damage it raises EBlobHeadersError. EncodeBifFile and DecodeBifFile add and remove
 * the plain-size prefix and the level-1 compression, choosing by table version.
 */
#include "edb/tables/blob_format.h"

#include <cstring>

#include "data/little_endian.h"
#include "edb/container/compression.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {

namespace {

// The CRC text sits at offset 16 of each 32-byte blob header and holds at most this many
// characters.
constexpr size_t kCrcTextCapacity12 = 12;
// Deflate never expands more than about 1032:1; a prefix beyond that is damage.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Every structural fault in an image raises this same message, whatever check failed.
[[noreturn]] void Damaged(const std::string& table) {
  throw EBlobHeadersError("Table is corrupted - blob headers are damaged. TableName = " + table);
}

// A header whose StoredSize is not above 0 counts as having no runs. Its leftover Parts are then
// neither counted nor written, and both the size computation and the header loop rely on this.
int64_t StoredPartCount(const TBlobHeader& header) {
  return header.StoredSize > 0 ? static_cast<int64_t>(header.Parts.size()) : 0;
}

}  // namespace

std::vector<uint8_t> EncodeBlobImage(const TBlobFileHeader& file_header,
                                     const std::vector<const TBlobHeader*>& headers,
                                     const std::vector<TBlobPart>& free_list) {
  // Sizes are summed in 64 bits so the total can be checked against INT32_MAX before offsets are
  // narrowed to int32. Example from the tests: 4 headers, 3 stored runs and 2 free runs give 24 +
  // 4*32 + 3*8 + 2*8 = 192 bytes.
  int64_t run_count = 0;
  for (const TBlobHeader* header : headers) run_count += StoredPartCount(*header);
  const int64_t headers_end =
      kBlobFileHeaderSize + kBlobHeaderSize * static_cast<int64_t>(headers.size());
  const int64_t size =
      headers_end + kBlobPartSize * (run_count + static_cast<int64_t>(free_list.size()));
  if (size > INT32_MAX) throw Exception("TEasyDataManager.SaveBLOBHeaders - too many blobs.");
  // The image is zero-filled, so an empty header keeps its part count, sizes and CRC text at 0.
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  uint8_t* p = image.data();
  StoreI32(p, file_header.BlockSize);
  StoreI32(p + 4, static_cast<int32_t>(free_list.size()));
  StoreI32(p + 8, file_header.BlobFieldCount);
  StoreI32(p + 12, file_header.RecordCount);
  StoreF64(p + 16, file_header.Version);

  // Run lists follow the header array directly and are packed in header order; parts_offset
  // advances by 8 bytes per stored run.
  int64_t parts_offset = headers_end;
  uint8_t* h = p + kBlobFileHeaderSize;
  for (const TBlobHeader* header : headers) {
    const int64_t count = StoredPartCount(*header);
    StoreI32(h + 4,
             static_cast<int32_t>(parts_offset));  // an empty header too, as every writer does
    if (count > 0) {
      StoreI32(h, static_cast<int32_t>(count));
      StoreI32(h + 8, header->StoredSize);
      StoreI32(h + 12, header->PlainSize);
      StoreShortString(h + 16, kCrcTextCapacity12, header->CrcText);
      uint8_t* r = p + parts_offset;
      for (const TBlobPart& part : header->Parts) {
        StoreI32(r, part.FirstBlock);
        StoreI32(r + 4, part.BlockCount);
        r += kBlobPartSize;
      }
      parts_offset += kBlobPartSize * count;
    }
    h += kBlobHeaderSize;
  }
  // After the loop, parts_offset is the end of the last run list. The free list therefore fills
  // the image to its end, which is where DecodeBlobImage looks for it.
  uint8_t* f = p + parts_offset;
  for (const TBlobPart& part : free_list) {
    StoreI32(f, part.FirstBlock);
    StoreI32(f + 4, part.BlockCount);
    f += kBlobPartSize;
  }
  return image;
}

namespace {

// Rejects a negative first block, a count not above 0, and a run whose end passes INT32_MAX. The
// end is summed in 64 bits, so that check cannot overflow.
TBlobPart LoadPart(const uint8_t* p, const std::string& table) {
  TBlobPart part{LoadI32(p), LoadI32(p + 4)};
  if (part.FirstBlock < 0 || part.BlockCount <= 0 ||
      static_cast<int64_t>(part.FirstBlock) + part.BlockCount > INT32_MAX) {
    Damaged(table);
  }
  return part;
}

}  // namespace

TBlobHeaderImage DecodeBlobImage(const uint8_t* data, size_t size, const std::string& table) {
  if (size < static_cast<size_t>(kBlobFileHeaderSize)) Damaged(table);
  TBlobHeaderImage image;
  TBlobFileHeader& fh = image.FileHeader;
  fh.BlockSize = LoadI32(data);
  fh.FreePartCount = LoadI32(data + 4);
  fh.BlobFieldCount = LoadI32(data + 8);
  fh.RecordCount = LoadI32(data + 12);
  fh.Version = LoadF64(data + 16);
  // BlockSize must lie in 1..kMaxBlobBlockSize, since it later multiplies block counts; negative
  // counts are damage.
  if (fh.BlockSize <= 0 || fh.BlockSize > kMaxBlobBlockSize || fh.FreePartCount < 0 ||
      fh.BlobFieldCount < 0 || fh.RecordCount < 0) {
    Damaged(table);
  }
  // Both factors are non-negative int32 values, so their product fits in 64 bits.
  const uint64_t header_count =
      static_cast<uint64_t>(fh.BlobFieldCount) * static_cast<uint64_t>(fh.RecordCount);
  // The comparison uses division so that header_count * 32 is never formed for absurd counts. Once
  // this passes, headers_end is at most size and the subtraction below cannot wrap.
  if (header_count > (size - kBlobFileHeaderSize) / kBlobHeaderSize) Damaged(table);
  const uint64_t headers_end = kBlobFileHeaderSize + kBlobHeaderSize * header_count;
  const uint64_t free_bytes = kBlobPartSize * static_cast<uint64_t>(fh.FreePartCount);
  // The free list is read from the last free_bytes of the image, so those bytes must fit behind
  // the header array.
  if (free_bytes > size - headers_end) Damaged(table);

  image.Headers.resize(static_cast<size_t>(header_count));
  for (uint64_t i = 0; i < header_count; ++i) {
    const uint8_t* h = data + kBlobFileHeaderSize + kBlobHeaderSize * i;
    TBlobHeader& header = image.Headers[static_cast<size_t>(i)];
    const int32_t part_count = LoadI32(h);
    const int32_t parts_offset = LoadI32(h + 4);
    header.StoredSize = LoadI32(h + 8);
    header.PlainSize = LoadI32(h + 12);
    if (part_count < 0) Damaged(table);
    // A slot with no runs or no stored bytes decodes as a cleared header, whatever its other
    // fields hold.
    if (part_count == 0 || header.StoredSize <= 0) {
      header.Clear();
      continue;
    }
    // The run list must start behind the header array and end inside the image. In the tests, an
    // offset of 3 fails against a headers end of 56.
    if (header.PlainSize < 0 || parts_offset < 0 ||
        static_cast<uint64_t>(parts_offset) < headers_end ||
        static_cast<uint64_t>(parts_offset) + kBlobPartSize * static_cast<uint64_t>(part_count) >
            size) {
      Damaged(table);
    }
    header.CrcText = LoadShortString(h + 16, kCrcTextCapacity12);
    header.Parts.reserve(static_cast<size_t>(part_count));
    int64_t blocks = 0;
    for (int32_t k = 0; k < part_count; ++k) {
      header.Parts.push_back(LoadPart(data + parts_offset + kBlobPartSize * k, table));
      blocks += header.Parts.back().BlockCount;
    }
    // The runs must hold every stored byte, so one 512-byte block cannot hold a StoredSize of 513.
    if (blocks * fh.BlockSize < header.StoredSize) Damaged(table);
  }
  // Counting back from the end finds the free list without knowing where the last run list ends.
  const uint8_t* f = data + size - free_bytes;
  image.FreeList.reserve(static_cast<size_t>(fh.FreePartCount));
  for (int32_t k = 0; k < fh.FreePartCount; ++k) {
    image.FreeList.push_back(LoadPart(f + kBlobPartSize * k, table));
  }
  return image;
}

// Writes the plain image size as a 4-byte prefix, followed by the image compressed at clFastest.
// Only packed_size bytes of the output buffer are copied.
std::vector<uint8_t> EncodeBifFile(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> packed;
  size_t packed_size = 0;
  if (!aaCompressBuffer(image.data(), image.size(), packed, clFastest, packed_size)) {
    throw Exception("TEasyDataManager.SaveBLOBHeaders - blob headers cannot be compressed.");
  }
  std::vector<uint8_t> file(4 + packed_size);
  StoreI32(file.data(), static_cast<int32_t>(image.size()));
  std::memcpy(file.data() + 4, packed.data(), packed_size);
  return file;
}

std::vector<uint8_t> DecodeBifFile(const uint8_t* data, size_t size, double version,
                                   const std::string& table) {
  // Tables below 1.249 store the image itself, which is returned as a copy.
  if (version < 1.249) return std::vector<uint8_t>(data, data + size);
  if (version < 2.199) {
    throw EBlobHeadersError(
        "Unsupported table format. Tables of this version keep their blob headers in a form "
        "this program cannot read; convert the table with the program that wrote it.");
  }
  const std::string failure =
      "Table is corrupted - blob headers cannot be decompressed. TableName = " + table;
  if (size < 4) throw EBlobHeadersError(failure);
  const int32_t plain_size = LoadI32(data);
  const uint64_t packed_size = size - 4;
  // The prefix must cover at least a file header, and no more than deflate can expand the packed
  // bytes to. For example, 100 packed bytes allow at most 100*1032 + 1024 = 104224 plain bytes.
  if (plain_size < kBlobFileHeaderSize ||
      static_cast<uint64_t>(plain_size) > packed_size * kDeflateMaxRatio + 1024) {
    throw EBlobHeadersError(failure);
  }
  std::vector<uint8_t> image;
  size_t out_size = static_cast<size_t>(plain_size);
  // A stream that decompresses to any size other than the prefix is rejected, so a truncated or
  // altered file fails here.
  if (!aaDecompressBuffer(data + 4, packed_size, image, clFastest, out_size) ||
      out_size != static_cast<size_t>(plain_size)) {
    throw EBlobHeadersError(failure);
  }
  image.resize(out_size);
  return image;
}

// Bytes 4 to 7 are not inspected. At least 10 bytes are needed so that offsets 8 and 9 can be
// read.
bool IsStreamGraphic(const uint8_t* data, size_t size) {
  return size >= 10 && data[0] == 0x01 && data[1] == 0x00 && data[2] == 0x00 && data[3] == 0x01 &&
         data[8] == 'B' && data[9] == 'M';
}

}  // namespace hintarium::edb
