#pragma once

#include <string>

namespace hintarium {

// Hands an address ("https://...", "mailto:...") or a program to the desktop, which opens it
// with the user's browser, mail program or the program's handler.
class Shell {
 public:
  virtual ~Shell() = default;

  // Opens `target` (Windows-1252 text). Whether that worked is not reported.
  virtual void Open(const std::string& target) = 0;
};

}  // namespace hintarium
