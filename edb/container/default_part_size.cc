#include "edb/container/default_part_size.h"

#include "platform/system_services.h"

namespace hintarium::edb {

namespace {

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
  switch (VolumeKindOf(DirectoryOf(file_name))) {
    case VolumeKind::kUnknown:
      return kUnknownPartSize;
    case VolumeKind::kFat:
      return kFatPartSize;
    case VolumeKind::kOther:
      return kLargePartSize;
  }
  return kUnknownPartSize;
}

}  // namespace hintarium::edb
