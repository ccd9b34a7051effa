/*
 * Converts a table definition file's bytes to a TableDefinition and back. Parsing reads the header
 * block for the field and index counts, the record size, the blob flag and a 48-bit real version.
 * Ten times that version, truncated, gives V, which decides whether field attributes (from 20) and
 * index options (from 40) are read. Field blocks then index blocks follow at fixed block offsets,
 * and CheckLayout refuses any record layout the fields do not fit. Serializing writes the same
 * offsets into a zeroed buffer under the same V rules.
 */
#include "mti/definition_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/little_endian.h"
#include "mti/field_types.h"
#include "mti/mti_errors.h"
#include "mti/real48.h"

namespace hintarium::mti {

namespace {

// Blocks that are missing or describe fields the record cannot hold.
[[noreturn]] void Damaged() { throw EMiniTbDBError("Table definition is damaged"); }

// A length byte followed by up to `max` characters.
std::string ShortString(const uint8_t* p, int max) {
  // The length byte is clamped to `max` so a damaged length cannot reach past the slot, e.g. a
  // length byte of 200 with max 64 gives 64 characters.
  int n = std::min<int>(p[0], max);
  return std::string(reinterpret_cast<const char*>(p + 1), size_t(n));
}

void PutShortString(uint8_t* p, const std::string& text, int max) {
  // Longer text is cut to `max`; bytes after the copied text are left as they were.
  int n = std::min<int>(int(text.size()), max);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, text.data(), size_t(n));
}

// E.g. 2.0 gives 20, 5.0 gives 50 and 1.99 gives 19. NaN fails `v > -1e6` and yields -1000000;
// clamping to ±1e6 keeps the int conversion in range.
int TruncatedTimesTen(double version) {
  double v = std::trunc(version * 10);
  if (!(v > -1e6)) return -1000000;
  if (v > 1e6) return 1000000;
  return int(v);
}

FieldDef ParseField(const uint8_t* b, int V) {
  FieldDef f;
  f.name = ShortString(b, 64);
  f.type = char(b[65]);
  // Size and offset are stored in 32 bits, but only the low 16 are kept, e.g. 0x00010005 becomes
  // 5.
  f.size = int(uint16_t(LoadI32(b + 320)));
  f.offset = int(uint16_t(LoadI32(b + 324)));
  if (V >= 20) {
    f.flag = LoadI32(b + 328);
    f.required = LoadI32(b + 332) != 0;
    f.has_default = LoadI32(b + 336) != 0;
    f.has_min = LoadI32(b + 340) != 0;
    f.has_max = LoadI32(b + 344) != 0;
    f.default_text = ShortString(b + 128, 63);
    f.min_text = ShortString(b + 192, 63);
    f.max_text = ShortString(b + 256, 63);
  }
  return f;
}

IndexDef ParseIndex(const uint8_t* b, int V, int number, int field_count) {
  IndexDef x;
  x.name = ShortString(b, 255);
  int32_t k = LoadI32(b + 320);
  // An index needs 1 to kMaxKeyFields key fields, each naming an existing field.
  if (k < 1 || k > kMaxKeyFields) Damaged();
  for (int i = 0; i < k; ++i) {
    int32_t field = LoadI32(b + 324 + 4 * i);
    if (field < 0 || field >= field_count) Damaged();
    x.fields.push_back(field);
  }
  if (V >= 40) {
    // A real truncated to an integer; its bits 1, 2 and 4 are the options, the rest is ignored.
    double options = std::trunc(Real48ToDouble(b + 400));
    // The magnitude check keeps the int64 cast in range, and NaN fails it and gives 0; e.g. 13.9
    // truncates to 13, and 13 & 7 = 5.
    x.options = std::fabs(options) < 0x1p62 ? int(int64_t(options) & 7) : 0;
  }
  // The first index is always marked primary, whatever the format stores.
  if (number == 0) x.options |= kIndexPrimary;
  return x;
}

// The engine reads values at the offsets the definition gives; a definition whose fields do
// not fit the record is refused rather than trusted.
void CheckLayout(const TableDefinition& def) {
  int n = int(def.fields.size());
  // At least one byte per field must fit, and no field may start inside the first n bytes or end
  // beyond the record.
  if (def.record_size < 8 || def.record_size < n || def.record_size > 0xFFFF) Damaged();
  for (const FieldDef& f : def.fields) {
    if (f.type == 'S' && (f.size < 1 || f.size > 255)) Damaged();
    if (f.offset < n || f.offset + f.Width() > def.record_size) Damaged();
  }
  // A definition with no index is refused here, although the header check allows a count of zero.
  if (def.indexes.empty()) Damaged();
}

}  // namespace

TableDefinition ParseDefinition(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  auto block = [&](size_t i) -> const uint8_t* {
    // E.g. two fields and one index need 4 × 520 = 2080 bytes; shorter input is reported as
    // damaged.
    if (bytes.size() < (i + 1) * kDefinitionBlockSize) Damaged();
    return data + i * kDefinitionBlockSize;
  };
  const uint8_t* header = block(0);
  int32_t field_count = LoadI32(header + 320);
  int32_t index_count = LoadI32(header + 324);
  // Too many fields or indexes are checked before damage, so they get their own messages.
  if (field_count > kMaxFields) throw EMiniTbDBError(kMsgTooManyFields);
  if (index_count > kMaxIndexes) throw EMiniTbDBError(kMsgTooManyIndexes);
  if (field_count < 1 || index_count < 0) Damaged();

  TableDefinition def;
  def.record_size = LoadI32(header + 328);
  def.blob_flag = LoadI32(header + 332);
  def.version = Real48ToDouble(header + 418);
  def.V = TruncatedTimesTen(def.version);
  for (int i = 0; i < field_count; ++i) {
    def.fields.push_back(ParseField(block(size_t(1 + i)), def.V));
    // If several fields are of type 'A', the last one is kept.
    if (def.fields.back().type == 'A') def.auto_inc_field = i;
  }
  for (int i = 0; i < index_count; ++i)
    def.indexes.push_back(ParseIndex(block(size_t(1 + field_count + i)), def.V, i, field_count));
  CheckLayout(def);
  return def;
}

std::string SerializeDefinition(const TableDefinition& def) {
  size_t blocks = 1 + def.fields.size() + def.indexes.size();
  std::string bytes(blocks * kDefinitionBlockSize, '\0');
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  StoreI32(data + 320, int32_t(def.fields.size()));
  StoreI32(data + 324, int32_t(def.indexes.size()));
  StoreI32(data + 328, def.record_size);
  StoreI32(data + 332, def.blob_flag);
  DoubleToReal48(def.version, data + 418);
  uint8_t* b = data + kDefinitionBlockSize;
  for (const FieldDef& f : def.fields) {
    PutShortString(b, f.name, 64);
    b[65] = uint8_t(f.type);
    StoreI32(b + 320, f.size);
    StoreI32(b + 324, f.offset);
    if (def.V < 20) {  // attributes are read from format 2.0 on
      b += kDefinitionBlockSize;
      continue;
    }
    StoreI32(b + 328, f.flag);
    StoreI32(b + 332, f.required ? 1 : 0);
    StoreI32(b + 336, f.has_default ? 1 : 0);
    StoreI32(b + 340, f.has_min ? 1 : 0);
    StoreI32(b + 344, f.has_max ? 1 : 0);
    // Texts are written only when their flag is set, so unset slots stay zero.
    if (f.has_default) PutShortString(b + 128, f.default_text, 63);
    if (f.has_min) PutShortString(b + 192, f.min_text, 63);
    if (f.has_max) PutShortString(b + 256, f.max_text, 63);
    b += kDefinitionBlockSize;
  }
  for (const IndexDef& x : def.indexes) {
    PutShortString(b, x.name, 255);
    StoreI32(b + 320, int32_t(x.fields.size()));
    for (size_t i = 0; i < x.fields.size() && i < size_t(kMaxKeyFields); ++i)
      StoreI32(b + 324 + 4 * i, x.fields[i]);
    // Options are stored as a real from V 40 on, matching what ParseIndex reads.
    if (def.V >= 40) DoubleToReal48(double(x.options), b + 400);
    b += kDefinitionBlockSize;
  }
  return bytes;
}

}  // namespace hintarium::mti
