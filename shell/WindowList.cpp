// The desktop's top-level windows: the X11 client list when there is a display, otherwise the
// names of the running processes (a program of the suite without a window is still running).

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/Misc.h"

namespace tavrin {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return "";
  auto cookie = xcb_get_property(c, 0, w, property, type, 0, 1024);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, cookie, nullptr), &std::free);
  if (!reply || reply->format != 8) return "";
  const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> ClientWindows(xcb_connection_t* c, xcb_window_t root) {
  std::vector<xcb_window_t> windows;
  xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
  if (clientList != XCB_ATOM_NONE) {
    auto cookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (reply && reply->format == 32 && reply->value_len > 0) {
      auto* data = static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
      windows.assign(data, data + reply->value_len);
      return windows;
    }
  }
  // No window manager: the top-level windows are the root's children.
  auto cookie = xcb_query_tree(c, root);
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c, cookie, nullptr), &std::free);
  if (tree) {
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  return windows;
}

bool X11Windows(std::vector<TopLevelWindow>& out) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
  xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  for (xcb_window_t w : ClientWindows(c, root)) {
    std::string caption = Property(c, w, netName, utf8);
    if (caption.empty()) caption = Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    std::string cls = Property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds "instance\0class\0"; the class is the second string.
    std::size_t nul = cls.find('\0');
    std::string className = nul == std::string::npos ? cls : cls.substr(nul + 1);
    if (!className.empty() && className.back() == '\0') className.pop_back();
    if (caption.empty() && className.empty()) continue;
    out.push_back({caption, className});
  }
  xcb_disconnect(c);
  return true;
}

void ProcessNames(std::vector<TopLevelWindow>& out) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    // Programs are installed under lower-case names; their captions start with a capital.
    if (std::getline(comm, command) && !command.empty()) {
      command[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
      out.push_back({command, ""});
    }
  }
}

}  // namespace

std::vector<TopLevelWindow> SystemTopLevelWindows() {
  std::vector<TopLevelWindow> windows;
  if (!X11Windows(windows)) ProcessNames(windows);
  return windows;
}

}  // namespace tavrin
