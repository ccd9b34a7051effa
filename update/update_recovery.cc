/*
 * Walks the installed bases in the Direct Update probe order and runs the swap recovery once for
 * each distinct folder that exists, holding that folder's lock while it does. It keeps a record
 * only where the recovery did something or threw. RecoveryMessage then turns those records into
 * one paragraph each, separated by blank lines.
 */
#include "update/update_recovery.h"

#include <exception>

#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "update/installed_base.h"

namespace hintarium {

std::vector<BaseRecovery> RecoverInterruptedUpdates(const Registry& registry) {
  std::vector<BaseRecovery> found;
  std::vector<std::string> folders;
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kDirectUpdate)) {
    InstalledBase base = ProbeInstalledBase(registry, version);
    if (!base.installed || base.folder.empty() || !SystemFileIo().IsFolder(base.folder)) continue;
    bool seen = false;
    // When two versions are registered to the same folder, that folder is recovered once, and the
    // record carries the version that came first in probe order.
    for (const std::string& folder : folders) seen = seen || folder == base.folder;
    if (seen) continue;
    folders.push_back(base.folder);
    BaseRecovery recovery{version, base.folder, SwapRecovery::kNothing, ""};
    FolderLock lock;
    if (!lock.TryLock(base.folder)) continue;  // an update is running there: nothing is left over
    try {
      recovery.done = RecoverSwap(base.folder);
    } catch (const std::exception& e) {
      recovery.error = e.what();
    }
    if (recovery.done != SwapRecovery::kNothing || !recovery.error.empty())
      found.push_back(recovery);
  }
  return found;
}

std::string RecoveryMessage(const std::vector<BaseRecovery>& recoveries) {
  std::string text;
  for (const BaseRecovery& recovery : recoveries) {
    if (!text.empty()) text += "\r\n\r\n";
    std::string name(DisplayNameOf(recovery.version));
    // Leading spaces of the display name are cut, so " X" starts the paragraph as "X".
    text += name.substr(name.find_first_not_of(' ')) + " in " + recovery.folder + ": ";
    if (recovery.error.empty()) {
      text += RecoveryText(recovery.done) + ".";
    } else {
      text += "an interrupted update could not be completed or rolled back: " + recovery.error +
              "\r\nThe base is left alone until that is mended; the journal " + recovery.folder +
              kSwapJournalName + " tells which files were being moved.";
    }
  }
  return text;
}

}  // namespace hintarium
