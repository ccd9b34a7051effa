#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mti/table_definition.h"

namespace hintarium::mti {

inline constexpr int kKeyPrefixSize = 12;

// The 12-byte key prefix stored per entry in the large index format.
using KeyPrefix = std::array<uint8_t, kKeyPrefixSize>;

// One segment of a key prefix: which field of the record it copies and where it lies.
struct KeyPrefixSegment {
  int field = 0;                  // field number: its status byte in a record image
  char type = 'X';                // type code of the field
  int record_offset = 0;          // offset of the value in a record image
  int field_size = 0;             // declared size of the field
  int prefix_offset = 0;          // first byte of the segment inside the prefix
  int width = 0;                  // bytes of the segment
  bool descending = false;        // the owning index is descending
  bool case_insensitive = false;  // the owning index folds letter case
};

// The prefix layout of one index: at most three segments in at most 12 bytes, taken from the
// index's key fields and then (for indexes other than 0) the key fields of index 0.
class KeyPrefixLayout {
 public:
  KeyPrefixLayout() = default;
  // Computes the layout of index `index` of `def`. Fields whose values would lie outside the
  // record end the layout.
  KeyPrefixLayout(const TableDefinition& def, int index);

  const std::vector<KeyPrefixSegment>& segments() const { return segments_; }

  // The prefix of a record image (record size bytes, status bytes first).
  KeyPrefix Build(const uint8_t* record) const;
  // Compares a key (a record image, status bytes 0, 1 or 2) with a stored prefix in index order:
  // negative or positive when the prefix decides, 0 when the full records must be compared.
  int Compare(const uint8_t* key, const KeyPrefix& prefix) const;

 private:
  std::vector<KeyPrefixSegment> segments_;
};

}  // namespace hintarium::mti
