/*
 * Tests X11WindowFinder in two ways. With DISPLAY unset, empty or naming a display with no server,
 * nothing may be found. Against a private Xvfb server, two windows get their titles in the two
 * ways clients set them. DisplayVariable swaps DISPLAY for one scope, and VirtualDisplay owns the
 * Xvfb process and learns its display number from a pipe.
 */
#include "platform/x11_window_finder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

extern char** environ;

namespace hintarium {
namespace {

// Sets DISPLAY for one test and puts the old value back.
class DisplayVariable {
 public:
  explicit DisplayVariable(const char* value) {
    const char* old = std::getenv("DISPLAY");
    // The old value is copied now, because later setenv calls may replace the storage that getenv
    // pointed into.
    if (old != nullptr) saved_ = old;
    if (value == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", value, 1);
    }
  }
  ~DisplayVariable() {
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(X11WindowFinderTest, NoDisplayFindsNothing) {
  // Covers an unset variable, an empty one and a display number with no server behind it; each
  // must make HasWindow return false.
  for (const char* display : {static_cast<const char*>(nullptr), "", ":4711"}) {
    DisplayVariable variable(display);
    EXPECT_FALSE(X11WindowFinder().HasWindow("TApplication", "Hintarium-DataBase 2004"));
  }
}

// A virtual X server of our own; it tells its display number on a pipe once it is ready.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Xvfb writes its display number to descriptor 3, so the write end is duplicated there, and
    // the read end is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const char* argv[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                          "-screen", "0",          "320x200x24", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end so that, if Xvfb dies, the read ends with EOF instead of
    // blocking.
    close(fds[1]);
    char number[32] = {};
    // The read waits until Xvfb is ready; one byte stays free so that the zeroed buffer remains
    // terminated for strcspn.
    ssize_t n = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : 0;
    close(fds[0]);
    // Only the text before the newline is the number, so "5\n" gives ":5".
    if (n > 0) name_ = ":" + std::string(number, strcspn(number, "\n"));
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    // SIGTERM stops the server, and waitpid reaps it so that no zombie stays.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

void SetText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

TEST(X11WindowFinderTest, FindsTopLevelWindowsByTitle) {
  // Xvfb picks a free display number itself; another server starting at the same moment can
  // take it first, so a start is tried a few times.
  std::unique_ptr<VirtualDisplay> display;
  xcb_connection_t* c = nullptr;
  for (int attempt = 0; attempt < 5 && c == nullptr; ++attempt) {
    // Assigning destroys the previous attempt's server before the new one is used.
    display = std::make_unique<VirtualDisplay>();
    if (display->name().empty()) continue;
    c = xcb_connect(display->name().c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      c = nullptr;
    }
  }
  if (c == nullptr) GTEST_SKIP() << "no Xvfb to run a display";
  // HasWindow reads DISPLAY itself, so the variable points at the private server for the rest of
  // the test.
  DisplayVariable variable(display->name().c_str());
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto make_window = [&] {
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return window;
  };
  // A modern client names itself in UTF-8; an old one only in Latin-1 WM_NAME.
  SetText(c, make_window(), Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"),
          "Hintarium-DataBase 2004 \xC3\xA4");
  SetText(c, make_window(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Hintarium-DataBase 2003 v1.o");
  // Flushing sends the requests, and the get_input_focus round trip makes sure the server has
  // handled them before the finder looks on its own connection.
  xcb_flush(c);
  xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  free(sync);

  X11WindowFinder finder;
  // The finder gets the Windows-1252 form; its byte E4 must equal the UTF-8 _NET_WM_NAME after
  // conversion.
  EXPECT_TRUE(finder.HasWindow("TApplication", "Hintarium-DataBase 2004 \xE4"));
  EXPECT_TRUE(finder.HasWindow("TApplication", "Hintarium-DataBase 2003 v1.o"));
  // Titles must match exactly, so neither a prefix of the first title nor a title differing in one
  // character is found.
  EXPECT_FALSE(finder.HasWindow("TApplication", "Hintarium-DataBase 2004"));
  EXPECT_FALSE(finder.HasWindow("TApplication", "Hintarium-DataBase 2003 v1.0"));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace hintarium
