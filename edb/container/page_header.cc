#include "edb/container/page_header.h"

#include "data/little_endian.h"

namespace hintarium::edb {

std::array<uint8_t, kPageHeaderSize> TPageHeader::Encode() const {
  std::array<uint8_t, kPageHeaderSize> b{};
  StoreI32(&b[0], NextPageNo);
  StoreI32(&b[4], Checksum);
  b[8] = PageType;
  b[9] = Encryption;
  b[10] = ChecksumType;
  return b;
}

TPageHeader TPageHeader::Decode(const uint8_t* b) {
  TPageHeader h;
  h.NextPageNo = LoadI32(b);
  h.Checksum = LoadI32(b + 4);
  h.PageType = b[8];
  h.Encryption = b[9];
  h.ChecksumType = b[10];
  return h;
}

}  // namespace hintarium::edb
