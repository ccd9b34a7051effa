/*
 * Maps a database file mode to page size and pages per extent; any other value gets normal
 * geometry.
 */
#include "edb/container/database_file_mode.h"

namespace hintarium::edb {

TDatabaseGeometry GeometryOf(TDatabaseFileMode mode) {
  switch (mode) {
    case dfmCompact:
      return {2048, 2};
    case dfmLarge:
      return {8192, 16};
    case dfmNormal:
      break;
  }
  return {4096, 8};
}

}  // namespace hintarium::edb
