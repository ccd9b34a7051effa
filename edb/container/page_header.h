#pragma once

#include <array>
#include <cstdint>

#include "data/little_endian.h"

namespace hintarium::edb {

constexpr int32_t kPageHeaderSize = 32;

// Page types.
constexpr uint8_t kPageDirectory = 1;
constexpr uint8_t kPageGAM = 2;
constexpr uint8_t kPageSGAM = 3;
constexpr uint8_t kPagePFS = 4;
constexpr uint8_t kPageMap = 5;
constexpr uint8_t kPageData = 6;

// The 32-byte header of every page but page 0 (docs/formats.md, section 3.3, also for the
// length each page type's checksum covers).
struct TPageHeader {
  int32_t NextPageNo = -1;  // next page of a directory or map chain
  int32_t Checksum = 0;     // of the data bytes as stored
  uint8_t PageType = 0;
  uint8_t Encryption = 0;    // 0 none, 1 Rijndael
  uint8_t ChecksumType = 0;  // 0 XOR of 32-bit words, 1 CRC-16/ARC

  std::array<uint8_t, kPageHeaderSize> Encode() const;
  // Inline: a read of many pages decodes one header per page.
  static TPageHeader Decode(const uint8_t* bytes) {
    TPageHeader h;
    h.NextPageNo = LoadI32(bytes);
    h.Checksum = LoadI32(bytes + 4);
    h.PageType = bytes[8];
    h.Encryption = bytes[9];
    h.ChecksumType = bytes[10];
    return h;
  }
};

}  // namespace hintarium::edb
