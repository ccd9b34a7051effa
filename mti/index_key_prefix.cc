/*
 * Encodes and compares the fixed-size key prefixes of the large format. The layout takes up to
 * three fields, first from the index's own fields and then from index 0's fields, packing them
 * into kKeyPrefixSize bytes. Build writes a record's values so that a null field is all zero bytes
 * and every present value is non-zero. Compare checks a search key (a record image) against a
 * stored prefix segment by segment. It returns 0 both when all segments are equal and at the first
 * segment that cannot decide.
 */
#include "mti/index_key_prefix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "data/little_endian.h"
#include "mti/real48.h"

namespace hintarium::mti {
namespace {

// Limit on the number of segments taken from the field lists.
constexpr int kMaxSegments = 3;
constexpr int kUndecided = 2;  // Compare result of a segment that cannot decide

// Boolean segment: 0 = null, 0x80 | value for 0 and 1, 0x7F for any other stored byte.
constexpr uint8_t kBoolValue = 0x80;
constexpr uint8_t kBoolOther = 0x7F;

int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool AllZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Upper-cases ASCII letters only when `fold` is set.
uint8_t Fold(uint8_t c, bool fold) { return (fold && c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Status of the key (0 null, 1 value, 2 above everything) against a prefix that is null or
// not. Returns kUndecided when both hold values.
int CompareStatus(uint8_t key_status, bool prefix_null) {
  // Key status 0 against a null prefix gives 0, against a value gives -1; status 1 against null
  // gives 1; status 2 gives 1 against either.
  int p = prefix_null ? 0 : 1;
  if (key_status == 1 && p == 1) return kUndecided;
  return Sign(int(key_status) - p);
}

// A segment's comparison: -1, 0 (equal, next segment) or 1 before the descending rule;
// kUndecided when the full records must decide.
int CompareSegment(const KeyPrefixSegment& s, const uint8_t* key, const uint8_t* seg) {
  // Each field's status byte sits at the index of its field number in the record.
  uint8_t status = key[s.field];
  const uint8_t* value = key + s.record_offset;
  switch (s.type) {
    case 'A':
    case 'I': {
      int32_t stored = LoadI32(seg);
      // A stored 0 is null, or INT32_MIN whose inverted top bit also gives 0.
      if (stored == 0) {
        if (status == 2) return 1;
        if (status == 0) return kUndecided;
        // A present INT32_MIN also encodes as 0, so only that key value is ambiguous; any other
        // present value sorts after both null and INT32_MIN.
        return LoadI32(value) == INT32_MIN ? kUndecided : 1;
      }
      int c = CompareStatus(status, false);
      if (c != kUndecided) return c;
      int32_t prefix_value = int32_t(uint32_t(stored) ^ 0x80000000u);
      // Widened to 64 bits, because INT32_MAX minus INT32_MIN would overflow an int32.
      return Sign(int64_t(LoadI32(value)) - prefix_value);
    }
    case 'C':
    case 'D':
    case 'F': {
      // Build stores a present zero as -0.0, whose sign bit keeps it from reading as the all-zero
      // null.
      int c = CompareStatus(status, AllZero(seg, 8));
      if (c != kUndecided) return c;
      double diff = LoadF64(value) - LoadF64(seg);
      if (std::isnan(diff)) return kUndecided;
      return Real48Sign(diff);
    }
    case 'R': {
      int c = CompareStatus(status, AllZero(seg, 6));
      if (c != kUndecided) return c;
      double diff = Real48ToDouble(value) - Real48ToDouble(seg);
      if (std::isnan(diff)) return kUndecided;
      return Real48Sign(diff);
    }
    case 'B': {
      int c = CompareStatus(status, seg[0] == 0);
      if (c != kUndecided) return c;
      // A stored 0x7F or a key byte above 1 stands for a byte other than 0 or 1, so only the low
      // bit of true values is compared.
      if (value[0] > 1 || seg[0] == kBoolOther) return kUndecided;
      return Sign(int(value[0]) - int(seg[0] & 1));
    }
    case 'S': {
      bool prefix_empty = seg[0] == 0;
      if (status != 1 || prefix_empty) {
        // Build writes nothing for an empty string, so an empty prefix could be null or a present
        // empty string.
        if (status == 1 && value[0] == 0) return kUndecided;  // a present empty string
        return CompareStatus(status, prefix_empty);
      }
      int n = std::min(s.width, s.field_size - 1);
      for (int i = 0; i < n; ++i) {
        uint8_t a = Fold(value[i], s.case_insensitive);
        uint8_t b = Fold(seg[i], s.case_insensitive);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
      }
      // When the stored width is shorter than the string field, equal leading bytes cannot settle
      // the order.
      return n < s.field_size - 1 ? kUndecided : 0;
    }
    default:
      return kUndecided;
  }
}

}  // namespace

KeyPrefixLayout::KeyPrefixLayout(const TableDefinition& def, int index) {
  if (index < 0 || size_t(index) >= def.indexes.size()) return;
  struct Source {
    int field;
    const IndexDef* owner;
  };
  std::vector<Source> order;
  // A secondary index's own fields come first, then index 0's fields as the tie-break.
  for (int f : def.indexes[size_t(index)].fields) order.push_back({f, &def.indexes[size_t(index)]});
  if (index != 0)
    for (int f : def.indexes[0].fields) order.push_back({f, &def.indexes[0]});

  int used = 0;
  for (const Source& src : order) {
    if (int(segments_.size()) == kMaxSegments || used == kKeyPrefixSize) break;
    if (src.field < 0 || size_t(src.field) >= def.fields.size()) break;
    const FieldDef& fd = def.fields[size_t(src.field)];
    int width = fd.Width();
    // Only a string segment is cut to the space left; any other field that does not fit ends the
    // layout.
    if (fd.type == 'S' && used + width > kKeyPrefixSize) width = kKeyPrefixSize - used;
    if (width <= 0 || used + width > kKeyPrefixSize) break;
    // A field whose status byte or value lies outside the record cannot be read safely.
    if (src.field >= def.record_size || fd.offset < 0 || fd.offset + width > def.record_size) break;
    KeyPrefixSegment seg;
    seg.field = src.field;
    seg.type = fd.type;
    seg.record_offset = fd.offset;
    seg.field_size = fd.size;
    seg.prefix_offset = used;
    seg.width = width;
    seg.descending = src.owner->Descending();
    seg.case_insensitive = src.owner->CaseInsensitive();
    segments_.push_back(seg);
    used += width;
  }
}

KeyPrefix KeyPrefixLayout::Build(const uint8_t* record) const {
  KeyPrefix prefix{};
  for (const KeyPrefixSegment& s : segments_) {
    // Status 0 or 2 leaves the segment zero, the null encoding.
    if (record[s.field] != 1) continue;  // null: zero bytes
    uint8_t* out = prefix.data() + s.prefix_offset;
    const uint8_t* value = record + s.record_offset;
    switch (s.type) {
      case 'A':
      case 'I':
        // Flipping the top bit makes unsigned byte order match signed order: -1 becomes
        // 0x7FFFFFFF, and 0 becomes 0x80000000.
        StoreI32(out, int32_t(uint32_t(LoadI32(value)) ^ 0x80000000u));
        break;
      case 'C':
      case 'D':
      case 'F': {
        double v = LoadF64(value);
        StoreF64(out, v == 0 ? -0.0 : v);
        break;
      }
      case 'R':
        std::memcpy(out, value, 6);
        if (AllZero(out, 6)) out[5] = 0x80;  // a present zero is not null
        break;
      case 'B':
        out[0] = value[0] <= 1 ? uint8_t(kBoolValue | value[0]) : kBoolOther;
        break;
      case 'S':
        // Copies up to the terminator; the remaining bytes stay zero.
        for (int i = 0; i < s.width && value[i] != 0; ++i) out[i] = value[i];
        break;
      default:
        std::memcpy(out, value, size_t(s.width));
        break;
    }
  }
  return prefix;
}

int KeyPrefixLayout::Compare(const uint8_t* key, const KeyPrefix& prefix) const {
  for (const KeyPrefixSegment& s : segments_) {
    int c = CompareSegment(s, key, prefix.data() + s.prefix_offset);
    // An undecided segment stops the comparison; later segments cannot override it.
    if (c == kUndecided) return 0;
    if (c != 0) return s.descending ? -c : c;
  }
  return 0;
}

}  // namespace hintarium::mti
