/*
 * Connects to the X11 or Wayland display that the environment names, in one attempt, and returns
 * an owning handle or an error. The Wayland side only connects the socket and exchanges no
 * protocol messages.
 */
#include "platform/display_server.h"

#include "platform/linux/unique_fd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tarvo::platform {

namespace {

// An unset variable and an empty one come out the same.
std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Result<DisplayConnection> connect_x11_display() {
  const std::string display = env_text("DISPLAY");
  const std::string failure =
      display.empty() ? "could not connect to display" : "could not connect to display " + display;
  if (display.empty()) return AppError::message(failure);
  DisplayConnection connection(xcb_connect(display.c_str(), nullptr),
                               [](void* c) { xcb_disconnect(static_cast<xcb_connection_t*>(c)); });
  // `xcb_connect` returns a non-null object even on failure, so the error is asked for here; the
  // handle's deleter frees the failed connection as well.
  if (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection.get())) != 0)
    return AppError::message(failure);
  return connection;
}

Result<DisplayConnection> connect_wayland_display() {
  // A compositor that started us may have handed over a connected socket instead.
  if (!env_text("WAYLAND_SOCKET").empty()) return DisplayConnection();
  std::string name = env_text("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const AppError failure = AppError::message("could not connect to Wayland display " + name);
  std::string path = name;
  // An absolute name is already the socket's path; a relative one such as "wayland-0" is looked up
  // inside the runtime directory.
  if (name.front() != '/') {
    const std::string runtime_dir = env_text("XDG_RUNTIME_DIR");
    if (runtime_dir.empty()) return failure;
    path = runtime_dir + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit too: with Linux's 108-byte `sun_path`, 107 characters pass and
  // 108 are refused.
  if (path.size() >= sizeof(address.sun_path)) return failure;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  auto fd =
      std::make_shared<linux_detail::UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd->get() < 0 ||
      ::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return failure;
  return DisplayConnection(std::move(fd));
}

}  // namespace tarvo::platform
