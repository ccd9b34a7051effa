/*
 * Reads and writes one stored index definition and its per-key bit sets. Key field k lives at byte
 * k/8, bit k%8. The table version decides the name width and whether an Options byte follows.
 * EncodeIndexHeader and DecodeIndexHeader compute the same total size from the key count.
 */
#include "edb/tables/index_header.h"

#include "data/little_endian.h"
#include "edb/tables/table_header.h"

namespace hintarium::edb {

bool TIndexHeader::Bit(const std::vector<uint8_t>& bits, int32_t k) {
  const size_t byte = static_cast<size_t>(k / 8);
  // Bits past the end of the vector read as clear, so a short ascending set makes those key fields
  // descending.
  return byte < bits.size() && ((bits[byte] >> (k % 8)) & 1) != 0;
}

void TIndexHeader::SetBit(std::vector<uint8_t>& bits, int32_t k, bool on) {
  const size_t byte = static_cast<size_t>(k / 8);
  // The vector grows, zero-filled, to hold bit k.
  if (byte >= bits.size()) bits.resize(byte + 1, 0);
  const uint8_t mask = static_cast<uint8_t>(1u << (k % 8));
  bits[byte] = on ? (bits[byte] | mask) : (bits[byte] & ~mask);
}

bool TIndexHeader::Descending(int32_t k) const {
  return !Bit(AscendingBits, k) || AllDescending == 1;
}

bool TIndexHeader::CaseInsensitive(int32_t k) const {
  return Bit(CaseInsBits, k) || AllCaseInsensitive == 1;
}

void TIndexHeader::Resize(int32_t n) {
  FieldNumbers.assign(static_cast<size_t>(n), 0);
  AscendingBits.assign(static_cast<size_t>((n + 7) / 8), 0);
  CaseInsBits.assign(static_cast<size_t>((n + 7) / 8), 0);
}

// The stored width and the accepted capacity use different version thresholds.
size_t IndexNameWidth(double version) { return version <= 4.499 ? 21 : 256; }
size_t IndexNameCapacity(double version) { return version <= 4.49 ? 20 : 255; }
bool IndexHeaderHasOptions(double version) { return version > 2.2; }

std::vector<uint8_t> EncodeIndexHeader(const TIndexHeader& header, double version) {
  const size_t width = IndexNameWidth(version);
  const size_t n = header.FieldNumbers.size();
  // For example, n=3 gives b=1, and for a version above 4.499 the total is 256+4+12+2+2+1=277
  // bytes.
  const size_t b = (n + 7) / 8;
  std::vector<uint8_t> out(width + 4 + 4 * n + 2 * b + 2 + (IndexHeaderHasOptions(version) ? 1 : 0),
                           0);
  // The name goes into the first width bytes.
  StoreShortString(out.data(), width - 1, header.Name);
  uint8_t* p = out.data() + width;
  StoreI32(p, static_cast<int32_t>(n));
  p += 4;
  for (int32_t number : header.FieldNumbers) {
    StoreI32(p, number);
    p += 4;
  }
  for (size_t i = 0; i < b; ++i)
    *p++ = i < header.AscendingBits.size() ? header.AscendingBits[i] : 0;
  for (size_t i = 0; i < b; ++i) *p++ = i < header.CaseInsBits.size() ? header.CaseInsBits[i] : 0;
  *p++ = header.AllCaseInsensitive;
  *p++ = header.AllDescending;
  if (IndexHeaderHasOptions(version)) *p = header.Options;
  return out;
}

bool DecodeIndexHeader(const uint8_t* data, size_t size, double version, int64_t max_fields,
                       TIndexHeader& header, size_t& used) {
  const size_t width = IndexNameWidth(version);
  if (size < width + 4) return false;
  header = TIndexHeader();
  header.Name = LoadShortString(data, width - 1);
  const int32_t n = LoadI32(data + width);
  // The count is checked before it sizes anything, so a zero, negative or oversized count cannot
  // drive the size computation.
  if (n <= 0 || n > max_fields) return false;
  const size_t b = static_cast<size_t>((n + 7) / 8);
  const size_t total =
      width + 4 + 4 * static_cast<size_t>(n) + 2 * b + 2 + (IndexHeaderHasOptions(version) ? 1 : 0);
  // The whole header must fit before any field number is read.
  if (size < total) return false;
  const uint8_t* p = data + width + 4;
  header.FieldNumbers.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k, p += 4) header.FieldNumbers[static_cast<size_t>(k)] = LoadI32(p);
  header.AscendingBits.assign(p, p + b);
  p += b;
  header.CaseInsBits.assign(p, p + b);
  p += b;
  header.AllCaseInsensitive = *p++;
  header.AllDescending = *p++;
  header.Options = IndexHeaderHasOptions(version) ? *p : 0;
  // used lets the caller step to the next header.
  used = total;
  return true;
}

}  // namespace hintarium::edb
