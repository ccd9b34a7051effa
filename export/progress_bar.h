#pragma once

#include <ostream>

#include "export/progress.h"

namespace hintarium::exporting {

// A progress bar drawn on one terminal line ("cheat [#####.....]  52%  5200/10000"), redrawn
// when the percentage changes and ended with a line break when a table is done.
Progress ProgressBar(std::ostream& terminal);

}  // namespace hintarium::exporting
