#pragma once

#include <string>

#include "mti/rebuild_report.h"

namespace hintarium::mti {

// The folder a rebuild writes to when none is given: "NAME.rebuilt" beside the table, or
// "NAME.rebuilt2", "NAME.rebuilt3", ... when that name is taken.
std::string DefaultRebuildFolder(const std::string& definition_name);

// Rebuilds a damaged table from what can still be read: the definition, every live record of
// the data file (by its status bytes, whatever the free chain and the indexes say) and each
// blob value whose chain is consistent. Writes a fresh table family under the same file name
// into `folder` (created when missing; empty: DefaultRebuildFolder) with every index, the blob
// file, the free chain and a table header whose next auto-increment value lies above every
// number found. A record whose primary key repeats an earlier one is lost. The damaged files
// are only read. Throws Exception, leaving nothing behind, when the definition cannot be read,
// the data file cannot be opened, `folder` already holds files of the table, or the new table
// fails its consistency check.
RebuildReport RebuildTable(const std::string& definition_name, const std::string& folder);

}  // namespace hintarium::mti
