#pragma once

#include <string>

#include "update/base_tables.h"
#include "update/progress_bar.h"

namespace hintarium {

// The name under which the base's "update" table records this issue.
inline constexpr const char kIssueName[] = "Hintarium 09/2006";

// The database of an .edb base: the file "hintarium.edb" in `folder` (ending with "/").
std::string EdbDatabaseFile(const std::string& folder);

// The console name an .edb base stores for an issue's system name: "Playstation" (exactly)
// becomes "Playstation 1"; every other name stays.
std::string MapSystemName(const std::string& system);

// Opens and closes the "update" table of the base's database. Throws when the base cannot be
// used: a folder without "hintarium.edb" fails before anything is opened, so that no empty
// database is left behind there.
void TestEdbBase(BaseTables& tables, const std::string& folder);

// The transfer of the issue into the .edb base in `folder`, and the entry of the issue in its
// "update" table. Errors are not caught: the records posted before stay.
void TransferIntoEdbBase(BaseTables& tables, const std::string& folder, ProgressBar& progress);

}  // namespace hintarium
