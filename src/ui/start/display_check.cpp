#include "ui/start/display_check.h"

#include "platform/display_server.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tarvo::ui {

namespace {

// A connection to one platform's window system; none for a platform that needs nothing
// outside the toolkit (offscreen, vnc, …).
Result<platform::DisplayConnection> reach(std::string_view platform) {
  platform = platform.substr(0, platform.find(':'));
  if (platform == "xcb") return platform::connect_x11_display();
  if (platform.starts_with("wayland")) return platform::connect_wayland_display();
  return platform::DisplayConnection();
}

std::vector<std::string_view> split(std::string_view names) {
  std::vector<std::string_view> out;
  while (!names.empty()) {
    const std::size_t end = names.find(';');
    if (names.substr(0, end).size() > 0) out.push_back(names.substr(0, end));
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

Result<platform::DisplayConnection> check_display(std::string_view platform_names,
                                                  std::string_view session_type) {
  std::vector<std::string_view> platforms = split(platform_names);
  // Qt takes xcb unless the session says Wayland; on a Wayland session X may still be there.
  if (platforms.empty()) {
    if (session_type == "wayland") platforms.push_back("wayland");
    platforms.push_back("xcb");
  }
  std::string failures;
  for (std::string_view platform : platforms) {
    Result<platform::DisplayConnection> reached = reach(platform);
    if (reached) return reached;
    if (!failures.empty()) failures += "; ";
    failures += reached.error().full_form();
  }
  return AppError::message(std::move(failures));
}

Result<platform::DisplayConnection> check_display() {
  auto env = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  return check_display(env("QT_QPA_PLATFORM"), env("XDG_SESSION_TYPE"));
}

}  // namespace tarvo::ui
