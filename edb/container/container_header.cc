/*
 * Converts the container header between its fields and the 256 stored bytes. The layout is an
 * 8-byte signature, a checksum word at offset 8, the fields as little-endian words from offset 12,
 * the password block from 52 and the encryption byte at 224. Decode rejects bytes whose signature
 * or checksum does not match before it fills any field.
 */
#include "edb/container/container_header.h"

#include <algorithm>
#include <cstring>

#include "data/little_endian.h"

namespace hintarium::edb {

namespace {
constexpr char kSignature[] = "AASFSSGN";
}  // namespace

uint32_t TESFSHeader::Checksum(const uint8_t* bytes) {
  uint32_t sum = 0;
  for (int offset = 12; offset < kContainerHeaderSize; offset += 4) sum ^= LoadU32(bytes + offset);
  return sum;
}

std::array<uint8_t, kContainerHeaderSize> TESFSHeader::Encode() const {
  std::array<uint8_t, kContainerHeaderSize> b{};
  std::memcpy(b.data(), kSignature, 8);
  StoreU32(&b[12], Version);
  StoreI32(&b[16], PageSize);
  StoreI32(&b[20], PagesPerExtent);
  StoreI32(&b[24], PagesBeforeExtents);
  StoreI32(&b[28], GAMPageCount);
  StoreI32(&b[32], PFSPageCount);
  StoreI32(&b[36], DIRPageCount);
  StoreI32(&b[40], FirstDIRPageNo);
  StoreI32(&b[44], DIREntryCount);
  StoreI32(&b[48], PageCount);
  std::copy(Password.begin(), Password.end(), b.begin() + 52);
  b[224] = Encryption;
  // The checksum is taken last because it covers every field stored above; its own word at 8 lies
  // outside the summed range.
  StoreU32(&b[8], Checksum(b.data()));
  return b;
}

bool TESFSHeader::Decode(const uint8_t* b, TESFSHeader& h) {
  if (std::memcmp(b, kSignature, 8) != 0 || LoadU32(b + 8) != Checksum(b)) return false;
  h.Version = LoadU32(b + 12);
  h.PageSize = LoadI32(b + 16);
  h.PagesPerExtent = LoadI32(b + 20);
  h.PagesBeforeExtents = LoadI32(b + 24);
  h.GAMPageCount = LoadI32(b + 28);
  h.PFSPageCount = LoadI32(b + 32);
  h.DIRPageCount = LoadI32(b + 36);
  h.FirstDIRPageNo = LoadI32(b + 40);
  h.DIREntryCount = LoadI32(b + 44);
  h.PageCount = LoadI32(b + 48);
  std::copy(b + 52, b + 52 + kPasswordBlockSize, h.Password.begin());
  h.Encryption = b[224];
  return true;
}

}  // namespace hintarium::edb
