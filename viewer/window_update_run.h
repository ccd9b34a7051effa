#pragma once

#include "update/base_tables.h"
#include "update/update_run.h"

namespace hintarium {

class WindowUpdateRunUi;
struct WindowServices;

// An update run started by a window's button, with the windows' services and `tables` (the
// viewer's table objects). A program named without a folder ("uninstal.exe") is opened from
// the issue folder. An error that stops the run gives the cursor back and shows the error box
// over the entry window: a click handler must not let it pass into the event loop.
void RunUpdateFromWindow(UpdateEntry entry, const WindowServices& services, BaseTables& tables,
                         WindowUpdateRunUi& ui);

}  // namespace hintarium
