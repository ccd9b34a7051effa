#pragma once

#include <string>

#include "platform/window_finder.h"

namespace hintarium {

// WindowFinder over the X11 display named by DISPLAY. X11 has no Windows window classes, so
// only the title counts: a client of the window manager's _NET_CLIENT_LIST (or, without a
// window manager, a child of the root window) whose _NET_WM_NAME or WM_NAME equals it.
// Without a display nothing is found.
class X11WindowFinder : public WindowFinder {
 public:
  bool HasWindow(const std::string& window_class, const std::string& title) const override;
};

}  // namespace hintarium
