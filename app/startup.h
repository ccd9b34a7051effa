#pragma once

#include <QString>

#include "viewer/application_title.h"

namespace hintarium {

// The program: when a copy with the same title already runs for this user, wakes it and
// returns 0 without creating a window; otherwise creates the start dialog and the viewer and
// runs until the start dialog closes. Needs the QApplication to exist.
int RunHintarium(const QString& title = QString::fromLatin1(kApplicationTitle));

}  // namespace hintarium
