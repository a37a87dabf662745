#include "platform/display_server.h"

#include "platform/linux/unique_fd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tarvo::platform {

namespace {

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Status reach_x11_display() {
  const std::string display = env_text("DISPLAY");
  const std::string failure =
      display.empty() ? "could not connect to display" : "could not connect to display " + display;
  if (display.empty()) return AppError::message(failure);
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) return AppError::message(failure);
  return {};
}

Status reach_wayland_display() {
  // A compositor that started us may have handed over a connected socket instead.
  if (!env_text("WAYLAND_SOCKET").empty()) return {};
  std::string name = env_text("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const AppError failure = AppError::message("could not connect to Wayland display " + name);
  std::string path = name;
  if (name.front() != '/') {
    const std::string runtime_dir = env_text("XDG_RUNTIME_DIR");
    if (runtime_dir.empty()) return failure;
    path = runtime_dir + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return failure;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  linux_detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return failure;
  return {};
}

}  // namespace tarvo::platform
