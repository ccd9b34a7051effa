#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::edb {

// The version this engine writes; tables up to it are read.
constexpr double kInternalCurrentVersion = 4.5;
// AutoIncVisible values.
constexpr uint8_t kAutoIncVisible = 0xF0;
constexpr uint8_t kAutoIncHidden = 0xFC;

// The head of a table's .dat file (both layouts: docs/formats.md, section 4.2).
struct TTableHeader {
  int32_t LastAutoInc = 0;
  std::string AutoIncFieldName;
  int32_t FieldCount = 0;
  int32_t RecordCount = 0;
  double Version = kInternalCurrentVersion;
  uint8_t AutoIncVisible = kAutoIncHidden;
  uint8_t BLOBCompression = 0;
  uint8_t Encrypted = 0;
  int32_t ChangeCounter = 0;
};

// One stored field of a table, as in the .dat field headers.
struct TFieldHeader {
  std::string Name;
  uint8_t DataType = 0;
  int32_t Size = 0;  // stored width in the record
  bool Required = false;
};

// Tables below 4.49 keep the older, narrow header layout.
bool UsesOldHeaderLayout(double version);
// 284 (current) or 56 (older).
int32_t TableHeaderFixedSize(double version);
// 267 (current) or 32 (older).
int32_t FieldHeaderSize(double version);
// Longest name a header of that layout holds: AutoInc field 255/23, field 253/20.
size_t AutoIncNameCapacity(double version);
size_t FieldNameCapacity(double version);

// The version a .dat starts with: the double at 40 when it lies in (1.11, 4.501) (older
// layout); else the double at 268 when the file is longer than 272 bytes and it lies in
// (4.499, 4.501); else 2.1. `head` is the first bytes of the file (up to 276).
double DetectTableVersion(const uint8_t* head, size_t head_size, int64_t file_size);

// The table header in the layout of header.Version; the byte behind Encrypted copies the
// low byte of ChangeCounter.
std::vector<uint8_t> EncodeTableHeader(const TTableHeader& header);
// Reads the fixed header of `version`'s layout; Version is set to `version`. `data` holds at
// least TableHeaderFixedSize(version) bytes.
TTableHeader DecodeTableHeader(const uint8_t* data, double version);

std::vector<uint8_t> EncodeFieldHeader(const TFieldHeader& field, double version);
TFieldHeader DecodeFieldHeader(const uint8_t* data, double version);

// Length-prefixed string in a zero-filled area of `capacity` + 1 bytes (cut to capacity).
void StoreShortString(uint8_t* area, size_t capacity, const std::string& text);
// The string of such an area; a length byte above the capacity is cut to it.
std::string LoadShortString(const uint8_t* area, size_t capacity);

}  // namespace hintarium::edb
