/*
 * Drives the Init, Calc, Done sequence for every THash and supplies a CRC-32 digest built on
 * zlib's running checksum; Calc may run any number of times between Init and Done.
 */
#include "edb/container/hash.h"

#include <zlib.h>

#include <algorithm>

#include "edb/container/cipher_wipe.h"

namespace hintarium::edb {

std::string THash::CalcBinary(const void* buffer, size_t size) {
  Init();
  Calc(buffer, size);
  Done();
  return std::string(reinterpret_cast<const char*>(DigestKey()), DigestKeySize());
}

std::string THash::CalcBuffer(const void* buffer, size_t size, int format) {
  std::string digest = CalcBinary(buffer, size);
  std::string text = StrToFormat(digest, format);
  // Only the text leaves this method; the binary copy of the digest is wiped first.
  WipeBytes(digest.data(), digest.size(), 0);
  return text;
}

THash_CRC32::~THash_CRC32() { WipeBytes(digest_.data(), digest_.size(), 0); }

void THash_CRC32::Init() {
  crc_ = crc32(0L, Z_NULL, 0);
  digest_.fill(0);
}

void THash_CRC32::Calc(const void* buffer, size_t size) {
  const Bytef* p = static_cast<const Bytef*>(buffer);
  while (size > 0) {  // zlib takes 32-bit lengths
    // Each piece is at most 2^30 bytes so it fits uInt; a 3 GiB buffer takes three calls.
    uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc_ = crc32(crc_, p, chunk);
    p += chunk;
    size -= chunk;
  }
}

void THash_CRC32::Done() {
  for (int i = 0; i < 4; ++i) digest_[i] = static_cast<uint8_t>(crc_ >> (8 * i));
}

}  // namespace hintarium::edb
