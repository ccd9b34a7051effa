/*
 * Converts a directory entry to and from its fixed 512-byte record: little-endian numbers from
 * offset 0, the password block at 48, three flag bytes at 220 to 222 and the name at 224.
 */
#include "edb/container/dir_entry.h"

#include <algorithm>
#include <cstring>

#include "data/little_endian.h"

namespace hintarium::edb {

namespace {
constexpr size_t kNameOffset = 224;
constexpr size_t kNameField = 260;
}  // namespace

void TDIREntry::Encode(uint8_t* b) const {
  std::memset(b, 0, kDirEntrySize);
  StoreI32(b, FirstMapPageNo);
  StoreI64(b + 4, Size);
  StoreU64(b + 12, CreationTime);
  StoreU64(b + 20, LastWriteTime);
  StoreU64(b + 28, LastAccessTime);
  StoreI32(b + 36, Attributes);
  StoreI32(b + 40, ParentID);
  std::copy(Password.begin(), Password.end(), b + 48);
  b[220] = IsDirectory ? 1 : 0;
  b[221] = Deleted ? 1 : 0;
  b[222] = HasPassword ? 1 : 0;
  // Because the record was zero-filled first, a name cut to 259 bytes leaves byte 483 zero as its
  // terminator.
  std::memcpy(b + kNameOffset, Name.data(), std::min(Name.size(), kMaxEntryNameLength));
}

TDIREntry TDIREntry::Decode(const uint8_t* b) {
  TDIREntry e;
  e.FirstMapPageNo = LoadI32(b);
  e.Size = LoadI64(b + 4);
  e.CreationTime = LoadU64(b + 12);
  e.LastWriteTime = LoadU64(b + 20);
  e.LastAccessTime = LoadU64(b + 28);
  e.Attributes = LoadI32(b + 36);
  e.ParentID = LoadI32(b + 40);
  std::copy(b + 48, b + 48 + kPasswordBlockSize, e.Password.begin());
  // Only a byte of exactly 1 reads as true; any other value reads as false.
  e.IsDirectory = b[220] == 1;
  e.Deleted = b[221] == 1;
  e.HasPassword = b[222] == 1;
  const char* name = reinterpret_cast<const char*>(b + kNameOffset);
  e.Name.assign(name, strnlen(name, kNameField));
  return e;
}

}  // namespace hintarium::edb
