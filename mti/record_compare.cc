/*
 * Orders record images for the indexes: CompareField checks the status bytes and then the stored
 * value by type, while CompareKeys walks an index's key fields in order with its case folding and
 * descending option, and can compare again by index 0's fields so that records equal on another
 * index keep a fixed order.
 */
#include "mti/record_compare.h"

#include "data/little_endian.h"
#include "mti/mti_errors.h"
#include "mti/real48.h"

namespace hintarium::mti {

namespace {

// Only ASCII a to z fold; bytes of 128 and above compare as they are.
uint8_t FoldAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

int CompareStrings(const uint8_t* a, const uint8_t* b, int max, bool case_insensitive) {
  for (int i = 0; i < max; ++i) {
    uint8_t x = a[i], y = b[i];
    if (case_insensitive) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
    // Both strings ended together, so bytes after the terminator are ignored.
    if (x == 0) return 0;
  }
  return 0;
}

int CompareIndexFields(const TableDefinition& def, const IndexDef& index, const uint8_t* a,
                       const uint8_t* b) {
  for (int field : index.fields) {
    // The field number is also the index of its status byte; partial 0 compares whole strings.
    int c = CompareField(def.fields[size_t(field)], field, a, b, index.CaseInsensitive(), 0);
    if (c != 0) return index.Descending() ? -c : c;
  }
  return 0;
}

}  // namespace

int CompareField(const FieldDef& field, int n, const uint8_t* a, const uint8_t* b,
                 bool case_insensitive, int partial) {
  // Unless both status bytes are 1, their difference decides: both null gives 0, null against a
  // value gives -1, and a range bound of 2 sorts above a value.
  if (a[n] != 1 || b[n] != 1) return int(a[n]) - int(b[n]);
  const uint8_t* x = a + field.offset;
  const uint8_t* y = b + field.offset;
  switch (field.type) {
    case 'A':
    case 'I': {
      int32_t u = LoadI32(x), v = LoadI32(y);
      return u < v ? -1 : (u > v ? 1 : 0);
    }
    case 'B':
      return int(x[0]) - int(y[0]);
    case 'C':
    case 'D':
    case 'F':
      // Stored doubles compare through the 6-byte rounding, so two values whose difference rounds
      // to zero there are equal.
      return Real48Sign(LoadF64(x) - LoadF64(y));
    case 'R':
      return Real48Sign(Real48ToDouble(x) - Real48ToDouble(y));
    case 'S': {
      // The last byte is left for the terminator: width 21 compares at most 20 bytes, and partial
      // 5 cuts that to 5.
      int max = field.Width() - 1;
      if (partial > 0 && partial < max) max = partial;
      return CompareStrings(x, y, max, case_insensitive);
    }
    default:
      throw EMiniTbDBError(kMsgTableOperations);
  }
}

int CompareKeys(const TableDefinition& def, int index, const uint8_t* a, const uint8_t* b,
                bool tie_break) {
  int c = CompareIndexFields(def, def.indexes[size_t(index)], a, b);
  // Index 0 is never compared against itself a second time.
  if (c != 0 || !tie_break || index == 0) return c;
  return CompareIndexFields(def, def.indexes[0], a, b);
}

}  // namespace hintarium::mti
