#pragma once

#include <cstdint>

namespace hintarium::edb {

// Geometry of a container made by a database: page size and pages per extent.
enum TDatabaseFileMode { dfmCompact, dfmNormal, dfmLarge };

struct TDatabaseGeometry {
  int32_t PageSize;
  int32_t PagesPerExtent;
};

// dfmCompact 2048 and 2, dfmNormal 4096 and 8, dfmLarge 8192 and 16.
TDatabaseGeometry GeometryOf(TDatabaseFileMode mode);

}  // namespace hintarium::edb
