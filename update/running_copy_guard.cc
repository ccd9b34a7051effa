/*
 * Keeps an update from running alongside the database programs. For the .mti generation, the
 * programs are ended by process name. For .edb versions, a running copy is found by its
 * "TApplication" window title, and the user is asked to close it.
 */
#include "update/running_copy_guard.h"

namespace hintarium {

void TerminateMtiBasePrograms(ProcessControl& processes) {
  processes.TerminateProcessesByName("Hdb0401.exe");
  processes.TerminateProcessesByName("Base2002.exe");
}

std::string BaseProgramWindowTitle(BaseVersion version) {
  switch (version) {
    case BaseVersion::k2003:
      return "Hintarium-DataBase 2003 v1.o";  // a letter o, not a zero
    case BaseVersion::k2004:
      return "Hintarium-DataBase 2004";
    case BaseVersion::k2005:
      return "Hintarium-DataBase 2005";
    case BaseVersion::k2006:
      return "Hintarium-DataBase 2006";
    default:
      // Every other version gets "", which makes RefuseIfBaseProgramRunning return false without
      // searching for a window.
      return "";
  }
}

bool RefuseIfBaseProgramRunning(const WindowFinder& windows, BaseVersion version,
                                const std::function<void(const std::string&)>& show_message) {
  std::string title = BaseProgramWindowTitle(version);
  if (title.empty() || !windows.HasWindow("TApplication", title)) return false;
  std::string year = std::string(ToolNameOf(version));
  // The message's lines are separated by "\r\n", like the repair hint's paragraphs.
  show_message("Please CLOSE your Copy of Hintarium-DataBase " + year +
               "\r\nthen come back and try again Update your TipLedger!");
  return true;
}

}  // namespace hintarium
