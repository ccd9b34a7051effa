#pragma once

#include <functional>

#include "data/dataset.h"
#include "update/progress_bar.h"

namespace hintarium {

// The maximum a pass gives the progress bar.
enum class PassMaximum { kRecordCount, kRecordCountMinusOne };

// Runs `action` once for every record of the open `issue` table, in table order, with that
// record current. The bar runs from 0 to the chosen maximum (never below 0, so that an empty
// table is no range error), takes each record's zero-based index and ends at the maximum.
void TransferPass(Dataset& issue, ProgressBar& progress, PassMaximum maximum,
                  const std::function<void()>& action);

}  // namespace hintarium
