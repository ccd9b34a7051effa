#pragma once

#include <string>

namespace hintarium {

// Ends running programs by the file name of their executable.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;

  // Forcibly ends every process whose executable is named `file_name` (for example
  // "Hdb0401.exe"), letter case aside. Processes that cannot be ended are passed over.
  virtual void TerminateProcessesByName(const std::string& file_name) = 0;
};

}  // namespace hintarium
