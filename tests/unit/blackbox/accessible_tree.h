#pragma once

// The windows of the programs on the session's desktop as assistive technology reads them: over
// the AT-SPI accessibility bus, node by node, with each node's role, name and state.

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::blackbox {

struct AccessibleNode {
  std::string bus;   // the application's name on the accessibility bus
  std::string path;  // the node's object there
  std::string role;  // AT-SPI's role name: "label", "push button", ...
  std::string name;
  bool showing = false;  // on screen: visible, and not hidden by an ancestor or a fade
  bool enabled = false;
};

class AccessibilityBus {
 public:
  // Connects to the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS, starting it
  // when it does not run yet; throws when that fails.
  AccessibilityBus();
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // Every node of every application, depth first; a node that goes while it is read is left out.
  std::vector<AccessibleNode> nodes() const;
  // The first showing node of `role` and `name`, once there is one within `limit`.
  std::optional<AccessibleNode> wait_for(const std::string& role, const std::string& name,
                                         std::chrono::milliseconds limit) const;
  // Runs the node's first action (a button's press); false when that fails.
  bool press(const AccessibleNode& node) const;

 private:
  void walk(const std::string& bus, const std::string& path, int depth,
            std::vector<AccessibleNode>& out) const;
  GVariant* call(const std::string& bus, const std::string& path, const char* interface,
                 const char* method, GVariant* args, const char* reply_type) const;

  GDBusConnection* connection_ = nullptr;
};

}  // namespace tarvo::blackbox
