/*
 * Writes a directory with one entry: the empty first data page, with first record -1 and a zero
 * prefix. This is the same state that Reset produces. In the large format, block 0 carries the
 * count 1 and block 1 carries the entry; in the small format the file is just the 8-byte entry.
 */
#include "mti/index_directory.h"

#include <vector>

#include "data/little_endian.h"
#include "mti/index_pages.h"
#include "mti/random_file.h"

namespace hintarium::mti {

bool CreateEmptyDirectory(const std::string& path, bool large) {
  RandomFile file;
  if (!file.Create(path)) return false;
  std::vector<uint8_t> bytes(large ? 2 * 4096 : 8, 0);
  if (large) {
    StoreI32(bytes.data(), 1);
    StoreI32(bytes.data() + 4096, kFirstDataPage);
    StoreI32(bytes.data() + 4096 + 4, -1);
  } else {
    StoreI32(bytes.data(), kFirstDataPage);
    StoreI32(bytes.data() + 4, -1);
  }
  // A failed create and a short write both return false.
  return file.WriteAt(0, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
}

}  // namespace hintarium::mti
