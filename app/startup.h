#pragma once

#include <QString>

#include "viewer/application_title.h"

namespace hintarium {

// How the program runs.
enum class StartMode {
  kWindows,      // the start dialog and the viewer
  kPrintCounts,  // "--print-counts": the issue counts to standard output, no window
};

// The program: when a copy with the same title already runs for this user, wakes it and
// returns 0 without creating a window; otherwise creates the start dialog and the viewer and
// runs until the start dialog closes. Needs the QApplication to exist.
// kPrintCounts opens the issue tables as the windows do, prints one line per table ("News:
// 150") and returns 0 without showing a window; a table that fails prints its message to
// standard error and returns 1. It neither wakes nor waits for another copy.
int RunHintarium(StartMode mode = StartMode::kWindows,
                 const QString& title = QString::fromLatin1(kApplicationTitle));

}  // namespace hintarium
