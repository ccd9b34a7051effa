#pragma once

#include <string>
#include <vector>

#include "edb/container/dir_array.h"

namespace hintarium::edb {

class TPageFileManager;

// The directory of a damaged container, read page by page along its chain. A directory page
// whose entries fail to read costs those entries (they stay in the array as deleted slots, so
// that later slots keep their numbers), and the chain goes on through its header's link. The
// walk stops at a link that leads out of the container, back to a page it has passed or to a
// page whose header does not say it is a directory page, and once the header's entry count is
// reached. What was lost is worded in `faults`.
TDIRArray ReadDirectoryTolerantly(TPageFileManager& pages, std::vector<std::string>& faults);

}  // namespace hintarium::edb
