#pragma once

#include <string>
#include <vector>

#include "platform/process_control.h"

namespace hintarium {

// Records the file names whose processes it was asked to end.
class FakeProcessControl : public ProcessControl {
 public:
  void TerminateProcessesByName(const std::string& file_name) override {
    terminated.push_back(file_name);
  }

  std::vector<std::string> terminated;
};

}  // namespace hintarium
