/*
 * Packs the page header into its 32 bytes: next page and checksum little-endian, then three type
 * bytes, the rest zero.
 */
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

}  // namespace hintarium::edb
