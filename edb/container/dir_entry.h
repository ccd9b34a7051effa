#pragma once

#include <cstdint>
#include <string>

#include "edb/container/password_block.h"

namespace hintarium::edb {

constexpr int32_t kDirEntrySize = 512;
constexpr size_t kMaxEntryNameLength = 259;  // longer names are cut

// One 512-byte directory entry of the container (docs/formats.md, section 3.5).
struct TDIREntry {
  int32_t FirstMapPageNo = -1;  // -1 while the file has no pages
  int64_t Size = 0;
  uint64_t CreationTime = 0;  // FILETIME, UTC
  uint64_t LastWriteTime = 0;
  uint64_t LastAccessTime = 0;
  int32_t Attributes = 0;    // 0 file, 16 directory
  int32_t ParentID = -1;     // slot of the entry's directory, -1 for the root
  PasswordBlock Password{};  // the file's own password block when HasPassword
  bool IsDirectory = false;
  bool Deleted = false;
  bool HasPassword = false;
  std::string Name;  // without path

  void Encode(uint8_t* bytes) const;
  // A name that fills all 260 bytes without a terminator is taken as it stands.
  static TDIREntry Decode(const uint8_t* bytes);
};

}  // namespace hintarium::edb
