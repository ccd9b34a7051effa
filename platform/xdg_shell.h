#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace hintarium {

// The command line that opens `target`: "xdg-open" and the target as UTF-8, one argument.
std::vector<std::string> ShellOpenCommand(const std::string& target);

// Shell through xdg-open, started directly (never through a shell) and not waited for.
class XdgShell : public Shell {
 public:
  void Open(const std::string& target) override;
};

}  // namespace hintarium
