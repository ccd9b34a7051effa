#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hintarium::edb {

// Attributes of directory entries and of searches.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faSysFile = 0x04;
constexpr int32_t faVolumeID = 0x08;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;
constexpr int32_t faAnyFile = 0x3F;

// One result of a directory search, and the search's own state.
struct TESFSSearchRec {
  int32_t Time = 0;  // last write time as a local DOS date (high word) and time (low word)
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  uint64_t CreationTime = 0;  // FILETIME, UTC
  uint64_t LastWriteTime = 0;
  uint64_t LastAccessTime = 0;
  // The slots that matched, and the next one to return.
  std::vector<int32_t> Matches;
  size_t Next = 0;
};

}  // namespace hintarium::edb
