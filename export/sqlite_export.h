#pragma once

#include <string>

#include "export/progress.h"
#include "export/source_table.h"

namespace hintarium::exporting {

// Every table of the source into one new SQLite database at `target`, in one transaction:
// per table its CREATE TABLE, its records, then its indexes. Written under a temporary name
// beside the target and renamed into place only when everything succeeded; an existing
// target is refused unless `replace`.
void ExportToSqlite(TableSource& source, const std::string& target, bool replace,
                    const Progress& progress = nullptr);

}  // namespace hintarium::exporting
