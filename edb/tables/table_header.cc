/*
 * Converts a table file's fixed header and its per-field headers between bytes and structs in two
 * layouts chosen by version: below 4.49 the old compact offsets, otherwise the current ones.
 * DetectTableVersion reads the version from the raw head so a caller can then ask for that
 * layout's sizes before decoding. Strings are a length byte followed by text, clamped to the
 * area's capacity on both write and read.
 */
#include "edb/tables/table_header.h"

#include <algorithm>
#include <cstring>

#include "data/little_endian.h"

namespace hintarium::edb {

namespace {

// Offsets of the fixed header fields in one layout.
struct HeaderLayout {
  size_t name_capacity;
  int field_count;
  int record_count;
  int version;
  int flags;  // AutoIncVisible, BLOBCompression, Encrypted, counter copy
  int change_counter;
};

// Offsets follow from the name area at 4, one length byte plus the capacity: current 4 + 1 + 255 =
// 260 and old 4 + 1 + 23 = 28 for the field count.
constexpr HeaderLayout kCurrent{255, 260, 264, 268, 276, 280};
constexpr HeaderLayout kOld{23, 28, 32, 40, 48, 52};

const HeaderLayout& LayoutOf(double version) {
  return UsesOldHeaderLayout(version) ? kOld : kCurrent;
}

}  // namespace

bool UsesOldHeaderLayout(double version) { return version < 4.49; }

int32_t TableHeaderFixedSize(double version) { return UsesOldHeaderLayout(version) ? 56 : 284; }

int32_t FieldHeaderSize(double version) { return UsesOldHeaderLayout(version) ? 32 : 267; }

size_t AutoIncNameCapacity(double version) { return LayoutOf(version).name_capacity; }

size_t FieldNameCapacity(double version) { return UsesOldHeaderLayout(version) ? 20 : 253; }

void StoreShortString(uint8_t* area, size_t capacity, const std::string& text) {
  // The length is held to the capacity and to 255 so it fits the single length byte; the area
  // needs capacity + 1 bytes.
  size_t length = std::min(text.size(), std::min<size_t>(capacity, 255));
  area[0] = static_cast<uint8_t>(length);
  std::memcpy(area + 1, text.data(), length);
}

std::string LoadShortString(const uint8_t* area, size_t capacity) {
  // Clamping to the capacity keeps a damaged length byte from reading past the area.
  size_t length = std::min<size_t>(area[0], capacity);
  return std::string(reinterpret_cast<const char*>(area + 1), length);
}

double DetectTableVersion(const uint8_t* head, size_t head_size, int64_t file_size) {
  // The old location is tried first; 48 bytes cover the eight-byte value at offset 40. A head
  // matching neither range yields 2.1.
  if (head_size >= 48) {
    double old_version = LoadF64(head + 40);
    if (old_version > 1.11 && old_version < 4.501) return old_version;
  }
  // The current location needs 276 bytes of head for the eight bytes at 268.
  if (file_size > 272 && head_size >= 276) {
    double version = LoadF64(head + 268);
    if (version > 4.499 && version < 4.501) return version;
  }
  return 2.1;
}

std::vector<uint8_t> EncodeTableHeader(const TTableHeader& header) {
  const HeaderLayout& layout = LayoutOf(header.Version);
  std::vector<uint8_t> bytes(static_cast<size_t>(TableHeaderFixedSize(header.Version)), 0);
  uint8_t* p = bytes.data();
  StoreI32(p, header.LastAutoInc);
  StoreShortString(p + 4, layout.name_capacity, header.AutoIncFieldName);
  StoreI32(p + layout.field_count, header.FieldCount);
  StoreI32(p + layout.record_count, header.RecordCount);
  StoreF64(p + layout.version, header.Version);
  p[layout.flags] = header.AutoIncVisible;
  p[layout.flags + 1] = header.BLOBCompression;
  p[layout.flags + 2] = header.Encrypted;
  // The flags area keeps the low byte of the change counter, while the full value goes to its own
  // offset.
  p[layout.flags + 3] = static_cast<uint8_t>(header.ChangeCounter & 0xFF);
  StoreI32(p + layout.change_counter, header.ChangeCounter);
  return bytes;
}

TTableHeader DecodeTableHeader(const uint8_t* data, double version) {
  const HeaderLayout& layout = LayoutOf(version);
  TTableHeader header;
  header.LastAutoInc = LoadI32(data);
  header.AutoIncFieldName = LoadShortString(data + 4, layout.name_capacity);
  header.FieldCount = LoadI32(data + layout.field_count);
  header.RecordCount = LoadI32(data + layout.record_count);
  header.Version = version;
  header.AutoIncVisible = data[layout.flags];
  header.BLOBCompression = data[layout.flags + 1];
  header.Encrypted = data[layout.flags + 2];
  header.ChangeCounter = LoadI32(data + layout.change_counter);
  return header;
}

std::vector<uint8_t> EncodeFieldHeader(const TFieldHeader& field, double version) {
  bool old = UsesOldHeaderLayout(version);
  std::vector<uint8_t> bytes(static_cast<size_t>(FieldHeaderSize(version)), 0);
  // One length byte plus 20 or 255 name bytes; the type follows, the size three bytes later and
  // the required flag at +7, ending at byte 29 of 32 in the old layout and 264 of 267 in the
  // current one.
  size_t name_area = old ? 21 : 256;
  StoreShortString(bytes.data(), FieldNameCapacity(version), field.Name);
  bytes[name_area] = field.DataType;
  StoreI32(bytes.data() + name_area + 3, field.Size);
  bytes[name_area + 7] = field.Required ? 1 : 0;
  return bytes;
}

TFieldHeader DecodeFieldHeader(const uint8_t* data, double version) {
  bool old = UsesOldHeaderLayout(version);
  size_t name_area = old ? 21 : 256;
  TFieldHeader field;
  field.Name = LoadShortString(data, old ? 20 : 255);
  field.DataType = data[name_area];
  field.Size = LoadI32(data + name_area + 3);
  field.Required = data[name_area + 7] != 0;
  return field;
}

}  // namespace hintarium::edb
