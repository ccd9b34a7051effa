#pragma once

#include <string>

#include "update/base_tables.h"
#include "update/base_version.h"
#include "update/progress_bar.h"

namespace hintarium {

// Opens and closes the table that tells whether an .mti base can be used: "new.mti" for 2001,
// "konsole.mti" for 2002 v1 and v2. Throws the engine's error when it cannot.
void TestMtiBase(BaseTables& tables, BaseVersion version, const std::string& folder);

// The transfers of the issue into the .mti base in `folder` (ending with "/"), one per version.
// Errors are not caught: the records posted before stay.
void TransferInto2001Base(BaseTables& tables, const std::string& folder, ProgressBar& progress);
void TransferInto2002v1Base(BaseTables& tables, const std::string& folder, ProgressBar& progress);
void TransferInto2002v2Base(BaseTables& tables, const std::string& folder, ProgressBar& progress);

}  // namespace hintarium
