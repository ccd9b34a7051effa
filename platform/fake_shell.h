#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace hintarium {

// Records every target it was asked to open.
class FakeShell : public Shell {
 public:
  void Open(const std::string& target) override { opened.push_back(target); }

  std::vector<std::string> opened;
};

}  // namespace hintarium
