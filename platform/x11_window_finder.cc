/*
 * Answers HasWindow by opening a fresh XCB connection to DISPLAY on each call and interning the
 * atoms it needs. It then walks every screen's top-level windows and compares their titles with
 * the asked title. Replies are freed through Own, and the connection closes when the call returns.
 * The window class is not used.
 */
#include "platform/x11_window_finder.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/text_codec.h"

namespace hintarium {
namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Own(Reply* reply) {
  return {reply, &std::free};
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // only_if_exists is 1, so an atom the server has never seen comes back as NONE instead of being
  // created, and ReadProperty then reports no property.
  auto reply = Own(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The bytes of a window property, or nothing when it is absent; `type` receives its type.
bool ReadProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                  std::string* bytes, xcb_atom_t* type) {
  if (property == XCB_ATOM_NONE) return false;
  auto reply = Own(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return false;
  const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  bytes->assign(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  *type = reply->type;
  return true;
}

// The top-level windows below `root`: the window manager's client list, else the root's children.
std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root,
                                          xcb_atom_t client_list) {
  std::vector<xcb_window_t> windows;
  std::string bytes;
  xcb_atom_t type = XCB_ATOM_NONE;
  if (ReadProperty(connection, root, client_list, &bytes, &type) && type == XCB_ATOM_WINDOW) {
    // The client list is a packed array of 32-bit window ids, so 12 bytes give 3 windows.
    windows.resize(bytes.size() / sizeof(xcb_window_t));
    std::memcpy(windows.data(), bytes.data(), windows.size() * sizeof(xcb_window_t));
    return windows;
  }
  auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return windows;
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  return windows;
}

}  // namespace

bool X11WindowFinder::HasWindow(const std::string& window_class, const std::string& title) const {
  const char* display = std::getenv("DISPLAY");
  // Without a DISPLAY value there is nothing to search, so the call returns false without
  // connecting.
  if (display == nullptr || *display == '\0') return false;
  Connection connection(xcb_connect(display, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) return false;
  xcb_connection_t* c = connection.get();
  xcb_atom_t client_list = Atom(c, "_NET_CLIENT_LIST");
  xcb_atom_t net_wm_name = Atom(c, "_NET_WM_NAME");
  xcb_atom_t utf8_string = Atom(c, "UTF8_STRING");
  // Converted once, since both properties may hold UTF-8.
  std::string utf8_title = Cp1252ToUtf8(title);
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem;
       xcb_screen_next(&screens)) {
    for (xcb_window_t window : TopLevelWindows(c, screens.data->root, client_list)) {
      std::string name;
      xcb_atom_t type = XCB_ATOM_NONE;
      // _NET_WM_NAME is compared with the UTF-8 title whatever type it is stored with.
      if (ReadProperty(c, window, net_wm_name, &name, &type) && name == utf8_title) return true;
      // WM_NAME is compared as UTF-8 when its type is UTF8_STRING, and otherwise with the title's
      // own unconverted bytes; this second read overwrites name and type.
      if (ReadProperty(c, window, XCB_ATOM_WM_NAME, &name, &type) &&
          name == (type == utf8_string ? utf8_title : title)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace hintarium
