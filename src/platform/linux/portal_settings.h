#pragma once

#include "core/result.h"
#include "platform/desktop_appearance.h"
#include "platform/linux/bus_connection.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>

namespace tarvo::platform::linux_detail {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in
// XDG_RUNTIME_DIR; empty when neither is there. Never launches a bus, as GLib's own lookup may.
std::string session_bus_address();

// The appearance settings of the desktop portal (org.freedesktop.portal.Settings) on the bus
// at `address`. Made, connected, run and destroyed on one thread, whose own main context
// carries SettingChanged; nothing wakes that thread but a signal or `stop`.
class PortalSettings {
 public:
  // `on_change` is called on `run`'s thread with the whole appearance after each SettingChanged
  // that changes it.
  PortalSettings(std::string address, std::function<void(const Appearance&)> on_change);
  PortalSettings(const PortalSettings&) = delete;
  PortalSettings& operator=(const PortalSettings&) = delete;

  // Connects, subscribes and reads color-scheme, accent-color and enable-animations; a key
  // that the portal lacks keeps its default. Fails when there is no bus, no portal running on
  // it, or `stop` came first.
  Result<Appearance> connect();
  // Dispatches the signals until `stop` has been asked, also when it was asked before.
  void run();
  // Safe from any thread; cuts a `connect` short.
  void stop();

 private:
  // Reads one setting into `current_`.
  Status read_setting(const char* name_space, const char* key);
  // `value` is the setting without its variants, or null where the portal has none.
  void apply(std::string_view name_space, std::string_view key, GVariant* value);
  static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant* parameters, gpointer self);

  std::string address_;
  std::function<void(const Appearance&)> on_change_;
  // Version 1 of the portal has only Read, which wraps the value in one more variant.
  bool read_one_ = true;
  Appearance current_;
  // Last, so that its subscription ends before what it calls.
  BusConnection bus_;
};

}  // namespace tarvo::platform::linux_detail
