#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::edb {

// The definition of one index as stored in .idx (IndexHeaderType):
//
//   [ Name 256 | 21 ][ FieldCount 4 ][ FieldNumbers 4 x n ][ AscendingBits b ][ CaseInsBits b ]
//   [ AllCaseInsensitive 1 ][ AllDescending 1 ][ Options 1, not below 2.2 ]
//
// with b = (n + 7) div 8; the name is 21 bytes wide for tables up to 4.499. The whole .idx
// file: docs/formats.md, section 4.4.
struct TIndexHeader {
  std::string Name;
  std::vector<int32_t> FieldNumbers;  // key fields; -1 is the AutoInc field (RecordID)
  std::vector<uint8_t> AscendingBits;
  std::vector<uint8_t> CaseInsBits;
  uint8_t AllCaseInsensitive = 0;
  uint8_t AllDescending = 0;
  uint8_t Options = 0;

  int32_t FieldCount() const { return static_cast<int32_t>(FieldNumbers.size()); }
  // Key field k runs descending: its ascending bit is clear or AllDescending is 1.
  bool Descending(int32_t k) const;
  // Key field k compares ignoring case: its bit is set or AllCaseInsensitive is 1.
  bool CaseInsensitive(int32_t k) const;
  // Makes room for n key fields (bit sets of (n + 7) div 8 bytes, all clear).
  void Resize(int32_t n);
  static void SetBit(std::vector<uint8_t>& bits, int32_t k, bool on);
  static bool Bit(const std::vector<uint8_t>& bits, int32_t k);
};

// The stored width of an index name (21 for tables up to 4.499, else 256).
size_t IndexNameWidth(double version);
// Longest index name a table of `version` accepts (20 up to 4.49, else 255).
size_t IndexNameCapacity(double version);
// Whether stored headers carry the Options byte (above 2.2).
bool IndexHeaderHasOptions(double version);

std::vector<uint8_t> EncodeIndexHeader(const TIndexHeader& header, double version);
// Reads one header at data[0..size); false when the data ends inside it or its FieldCount is
// not above 0 or exceeds `max_fields`. `used` is the number of bytes the header took.
bool DecodeIndexHeader(const uint8_t* data, size_t size, double version, int64_t max_fields,
                       TIndexHeader& header, size_t& used);

}  // namespace hintarium::edb
