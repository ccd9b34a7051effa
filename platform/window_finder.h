#pragma once

#include <string>

namespace hintarium {

// Looks for the top-level windows of other programs.
class WindowFinder {
 public:
  virtual ~WindowFinder() = default;

  // Whether a top-level window of class `window_class` with exactly the title `title`
  // (Windows-1252) exists.
  virtual bool HasWindow(const std::string& window_class, const std::string& title) const = 0;
};

}  // namespace hintarium
