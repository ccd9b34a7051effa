#pragma once

// The blob header image of a table (.bif) and its parts:
//
//   .bif:   [ plain image size, int32 ][ image compressed with level 1 ]
//   image:  [ blobFileHeader 24 ][ B x C blob headers, 32 each ][ run lists ][ free list ]
//
// Tables below 1.249 store the image plain and without the size prefix. Byte layout:
// docs/formats.md, section 4.5.

#include <cstdint>
#include <string>
#include <vector>

#include "data/exception.h"
#include "edb/tables/buffer_log.h"  // TBlobPart

namespace hintarium::edb {

// The blob version of tables written by this engine.
constexpr double kBlobVersion = 4.5;
constexpr int32_t kDefaultBlobBlockSize = 512;
constexpr int32_t kBlobFileHeaderSize = 24;
constexpr int32_t kBlobHeaderSize = 32;
constexpr int32_t kBlobPartSize = 8;
// Largest block size a table may have (a stored one beyond it is damage).
constexpr int32_t kMaxBlobBlockSize = 1 << 24;

// Raised when a blob header image cannot be used; the open then fails with -5.
class EBlobHeadersError : public Exception {
 public:
  using Exception::Exception;
};

struct TBlobFileHeader {
  int32_t BlockSize = kDefaultBlobBlockSize;
  int32_t FreePartCount = 0;
  int32_t BlobFieldCount = 0;
  int32_t RecordCount = 0;
  double Version = kBlobVersion;
};

// The header of one value; PartCount is Parts.size().
struct TBlobHeader {
  int32_t StoredSize = 0;  // after compression and encryption
  int32_t PlainSize = 0;
  std::string CrcText;  // of the plain value, up to 12 characters
  std::vector<TBlobPart> Parts;

  bool Empty() const { return Parts.empty(); }
  void Clear() { *this = TBlobHeader(); }
};

// The decoded image: headers of record 0 (in field order), then record 1, ...
struct TBlobHeaderImage {
  TBlobFileHeader FileHeader;
  std::vector<TBlobHeader> Headers;
  std::vector<TBlobPart> FreeList;
};

// Builds the plain image. `headers` are in record order; a header whose StoredSize is not
// above 0 is written empty. FreePartCount and the PartsOffset values are set from the lists.
std::vector<uint8_t> EncodeBlobImage(const TBlobFileHeader& file_header,
                                     const std::vector<const TBlobHeader*>& headers,
                                     const std::vector<TBlobPart>& free_list);

// Reads a plain image; damage (counts, offsets or runs outside the image) raises
// EBlobHeadersError naming the table.
TBlobHeaderImage DecodeBlobImage(const uint8_t* data, size_t size, const std::string& table);

// The .bif bytes of a plain image: size prefix and the image at level 1.
std::vector<uint8_t> EncodeBifFile(const std::vector<uint8_t>& image);

// The plain image of .bif bytes written by a table of `version`: below 1.249 the bytes
// themselves; 1.249 up to 2.199 raises "Unsupported table format. ..."; else the size
// prefix and the decompressed image ("Table is corrupted - blob headers cannot be
// decompressed. TableName = <table>" when that fails).
std::vector<uint8_t> DecodeBifFile(const uint8_t* data, size_t size, double version,
                                   const std::string& table);

// Whether the value starts with the 8-byte graphic header in front of a bitmap:
// 01 00 00 01, four bytes, "BM" (at least 10 bytes).
bool IsStreamGraphic(const uint8_t* data, size_t size);
constexpr size_t kGraphicHeaderSize = 8;

}  // namespace hintarium::edb
