#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_finder.h"

namespace hintarium {

// Answers from a set of open windows; records every question as (class, title).
class FakeWindowFinder : public WindowFinder {
 public:
  bool HasWindow(const std::string& window_class, const std::string& title) const override {
    questions.emplace_back(window_class, title);
    return windows.count({window_class, title}) > 0;
  }

  std::set<std::pair<std::string, std::string>> windows;
  mutable std::vector<std::pair<std::string, std::string>> questions;
};

}  // namespace hintarium
