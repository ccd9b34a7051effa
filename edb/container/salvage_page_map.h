#pragma once

#include <cstdint>
#include <vector>

#include "edb/container/dir_entry.h"

namespace hintarium::edb {

class TPageFileManager;

constexpr int32_t kLostPage = -1;

// The container pages of a file's data pages in file order, as far as its page map reads.
// The pages named by a map page whose entries fail to read are kLostPage, and the chain goes
// on through that page's header link; a link that leads out of the container, back to a page
// passed or to a page whose header does not say it is a map page ends the chain, and every
// page after it is kLostPage.
std::vector<int32_t> ReadPageMapTolerantly(TPageFileManager& pages, const TDIREntry& entry);

}  // namespace hintarium::edb
