/*
 * Starts xdg-open with the target as one UTF-8 argument and does not wait; failures go unreported.
 */
#include "platform/xdg_shell.h"

#include "data/text_codec.h"
#include "platform/spawn.h"

namespace hintarium {

std::vector<std::string> ShellOpenCommand(const std::string& target) {
  return {"xdg-open", Cp1252ToUtf8(target)};
}

void XdgShell::Open(const std::string& target) { SpawnDetached(ShellOpenCommand(target)); }

}  // namespace hintarium
