#include "edb/container/default_part_size.h"

#include <sys/vfs.h>

namespace hintarium::edb {

namespace {

constexpr long kMsdosSuperMagic = 0x4d44;  // vfat and msdos
constexpr int64_t kFatPartSize = 4294967295;  // FAT32 keeps files below 4 GB
constexpr int64_t kLargePartSize = 9223372036854775806;
constexpr int64_t kUnknownPartSize = 2147483647;

std::string DirectoryOf(const std::string& file_name) {
  size_t slash = file_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

}  // namespace

// A FAT volume caps a file at 4 GB - 1 as it does on the newer Windows family; every other
// file system Linux mounts for data holds files far beyond any container, as NTFS does, so
// it gets NTFS's "no limit" value. A volume that can't be queried gets the 2 GB fallback.
int64_t DefaultPartSize(const std::string& file_name) {
  struct statfs info {};
  if (statfs(DirectoryOf(file_name).c_str(), &info) != 0) return kUnknownPartSize;
  if (static_cast<long>(info.f_type) == kMsdosSuperMagic) return kFatPartSize;
  return kLargePartSize;
}

}  // namespace hintarium::edb
