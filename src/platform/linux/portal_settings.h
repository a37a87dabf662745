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
// carries SettingChanged and the changes of the portal's owner; nothing wakes that thread but
// one of these signals or `stop`, also while no portal runs.
class PortalSettings {
 public:
  // `on_change` is called on `run`'s thread with the whole appearance after each SettingChanged
  // or new reading that changes it.
  PortalSettings(std::string address, std::function<void(const Appearance&)> on_change);
  PortalSettings(const PortalSettings&) = delete;
  PortalSettings& operator=(const PortalSettings&) = delete;

  // Connects, subscribes and reads color-scheme, accent-color and enable-animations, starting
  // the portal through the bus where it is not running; a key that the portal lacks or fails
  // to read keeps its default, and all keep it when no portal answers. Fails only when there
  // is no bus to connect to, or `stop` came before the connection.
  Result<Appearance> connect();
  // Dispatches the signals until `stop` has been asked, also when it was asked before: each
  // SettingChanged of the portal's owner, and each new owner, whose settings are read again.
  // What a portal said stays when it leaves.
  void run();
  // Safe from any thread; cuts a `connect` short.
  void stop();

 private:
  // Reads the three settings into `current_`, as far as a portal answers.
  void read_all();
  // Reads one setting into `current_`; false when no portal answered, so that asking for the
  // next one is of no use.
  bool read_setting(const char* name_space, const char* key);
  // `value` is the setting without its variants, or null where the portal has none.
  void apply(std::string_view name_space, std::string_view key, GVariant* value);
  static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant* parameters, gpointer self);
  static void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer self);
  // Calls `on_change_` when `current_` is no longer `before`.
  void announce_since(const Appearance& before);

  std::string address_;
  std::function<void(const Appearance&)> on_change_;
  // Version 1 of the portal has only Read, which wraps the value in one more variant.
  bool read_one_ = true;
  Appearance current_;
  // Last, so that its subscription ends before what it calls.
  BusConnection bus_;
};

}  // namespace tarvo::platform::linux_detail
