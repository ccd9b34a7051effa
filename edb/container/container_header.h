#pragma once

#include <array>
#include <cstdint>

#include "edb/container/password_block.h"

namespace hintarium::edb {

constexpr int32_t kContainerHeaderSize = 256;
constexpr uint32_t kContainerFormatVersion = 0x400851EC;  // 2.13 as a 32-bit float

// The container header in the first 256 bytes of page 0 (docs/formats.md, section 3.2).
struct TESFSHeader {
  uint32_t Version = kContainerFormatVersion;  // written at creation, ignored when read
  int32_t PageSize = 0;
  int32_t PagesPerExtent = 0;
  int32_t PagesBeforeExtents = 1;
  int32_t GAMPageCount = 0;  // pairs of GAM and SGAM pages
  int32_t PFSPageCount = 0;
  int32_t DIRPageCount = 0;
  int32_t FirstDIRPageNo = 0;
  int32_t DIREntryCount = 0;  // slots, deleted ones included
  int32_t PageCount = 1;      // header page included
  PasswordBlock Password{};   // zero when the container has no password
  uint8_t Encryption = 0;     // 0 none, 1 Rijndael with the container key

  // The 256 stored bytes, checksum included.
  std::array<uint8_t, kContainerHeaderSize> Encode() const;
  // False when the signature or the checksum is wrong.
  static bool Decode(const uint8_t* bytes, TESFSHeader& header);
  // XOR of the 61 words at offsets 12-255.
  static uint32_t Checksum(const uint8_t* bytes);
};

}  // namespace hintarium::edb
