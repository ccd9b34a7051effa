#pragma once

#include <cstdint>
#include <vector>

#include "edb/tables/index_header.h"
#include "edb/tables/record_layout.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {

// The key of one index over the records of one table. Keys are compared in a packed form
// taken out of record images: per key field a null byte and the field's stored bytes (the
// AutoInc field: the 4 bytes of RecordID, never NULL).
class TIndexKey {
 public:
  // Raises when a key field number is neither -1 nor a field of an indexable type.
  TIndexKey(const TIndexHeader& header, const std::vector<TFieldHeader>& fields,
            const TRecordLayout& layout);

  size_t PackedSize() const { return packed_size_; }
  int32_t PartCount() const { return static_cast<int32_t>(parts_.size()); }
  // Writes the packed key of a record image (RecordSize bytes) to `packed`.
  void Extract(const uint8_t* record, uint8_t* packed) const;
  std::vector<uint8_t> Extract(const uint8_t* record) const;

  // Negative, 0 or positive: the first key field that differs decides; NULL is smaller
  // than any value; descending fields reverse their result. Only the first `part_count`
  // key fields take part (-1: all). With `partial`, a String or WideString field compares
  // only as many characters as `b` holds (b is the search value).
  int Compare(const uint8_t* a, const uint8_t* b, int32_t part_count = -1,
              bool partial = false) const;
  // Where the first key field of `a`, a String, lies against the stretch of the texts that
  // begin with the one in `b` (not NULL) in the collation's order (see
  // Collation::CompareToPrefixStretch): negative before it, 0 within, positive behind. NULL
  // lies before.
  int CompareToPrefixStretch(const uint8_t* a, const uint8_t* b) const;

 private:
  struct Part {
    uint8_t type;
    int32_t size;   // stored bytes (4 for the AutoInc field)
    int32_t field;  // -1: the AutoInc field
    int32_t record_offset;
    size_t packed_offset;  // of the null byte; the value follows (AutoInc: no null byte)
    bool descending;
    bool case_insensitive;
  };
  static int CompareValues(const Part& part, const uint8_t* a, const uint8_t* b, bool partial);

  const TRecordLayout& layout_;
  std::vector<Part> parts_;
  size_t packed_size_ = 0;
};

}  // namespace hintarium::edb
