#pragma once

#include <functional>
#include <string>

#include "platform/process_control.h"
#include "platform/window_finder.h"
#include "update/base_version.h"

namespace hintarium {

// Ends the database programs of the .mti generation without asking: every process of
// "Hdb0401.exe", then every process of "Base2002.exe".
void TerminateMtiBasePrograms(ProcessControl& processes);

// The window title of a running copy of an .edb version's program ("" for .mti versions).
std::string BaseProgramWindowTitle(BaseVersion version);

// Whether the program of the .edb `version` runs (a "TApplication" window with its title).
// When it does, `show_message` gets the two-line request to close it first.
bool RefuseIfBaseProgramRunning(const WindowFinder& windows, BaseVersion version,
                                const std::function<void(const std::string&)>& show_message);

}  // namespace hintarium
