#include "platform/linux/portal_settings.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tarvo::platform::linux_detail {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kDesktopInterface = "org.gnome.desktop.interface";
constexpr const char* kBusName = "org.freedesktop.DBus";
// A running portal answers at once, one started for the read soon after; a hung one must not
// hold the thread for GLib's 25 s. The window waits far less for the first reading and takes a
// later one as a change; a portal slower to start is read when it takes its name.
constexpr int kCallTimeoutMs = 2000;

constexpr std::pair<const char*, const char*> kKeys[] = {
    {kAppearance, "color-scheme"},
    {kAppearance, "accent-color"},
    {kDesktopInterface, "enable-animations"},
};

// The D-Bus name of an error that came in a reply; empty for one of our own (a time-out, a
// cancelled call, a closed connection).
std::string remote_error(const GError* error) {
  gchar* name = g_dbus_error_get_remote_error(error);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

// Whether the bus, not a portal, gave `name`: no portal runs and none could be started, or the
// one asked never answered.
bool from_the_bus(std::string_view name) {
  return name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
         name == "org.freedesktop.DBus.Error.TimedOut" ||
         name == "org.freedesktop.DBus.Error.NoReply" ||
         name.starts_with("org.freedesktop.DBus.Error.Spawn.");
}

// Read on version 1 answers with the value in two variants, ReadOne and the signal in one.
GVariant* without_variants(GVariant* value) {
  g_variant_ref(value);
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

ColorScheme scheme_of(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return ColorScheme::Unknown;
  switch (g_variant_get_uint32(value)) {
    case 1: return ColorScheme::Dark;
    case 2: return ColorScheme::Light;
    default: return ColorScheme::Unknown;
  }
}

// Each channel 0..1; one out of range means the user chose none.
std::optional<AccentColor> accent_of(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  double channels[3] = {};
  g_variant_get(value, "(ddd)", &channels[0], &channels[1], &channels[2]);
  std::uint8_t bytes[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!(channels[i] >= 0.0 && channels[i] <= 1.0)) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(std::lround(channels[i] * 255.0));
  }
  return AccentColor{bytes[0], bytes[1], bytes[2]};
}

bool animations_of(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return true;
  return g_variant_get_boolean(value) != FALSE;
}

}  // namespace

std::string session_bus_address() {
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given && *given) return given;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/') return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

PortalSettings::PortalSettings(std::string address,
                               std::function<void(const Appearance&)> on_change)
    : address_(std::move(address)), on_change_(std::move(on_change)) {}

Result<Appearance> PortalSettings::connect() {
  if (address_.empty()) return AppError::message("no session bus");
  Status connected = bus_.connect(address_.c_str(), "session bus");
  if (!connected) return std::move(connected).error();

  // The bus handles the match rules before the reads, so no change after them is missed.
  bus_.subscribe(kBusName, kBusName, "NameOwnerChanged", "/org/freedesktop/DBus", on_owner_changed,
                 this, kPortalName);
  bus_.subscribe(kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, on_setting_changed,
                 this);
  read_all();
  return current_;
}

void PortalSettings::read_all() {
  for (const auto& [name_space, key] : kKeys) {
    if (!read_setting(name_space, key)) return;
  }
}

bool PortalSettings::read_setting(const char* name_space, const char* key) {
  for (;;) {
    GError* error = nullptr;
    // May start the portal through the bus, as the desktop toolkits' own reads do.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.connection(), kPortalName, kPortalPath, kSettingsInterface,
        read_one_ ? "ReadOne" : "Read", g_variant_new("(ss)", name_space, key),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, bus_.cancellable(), &error);
    if (reply) {
      GVariant* wrapped = g_variant_get_child_value(reply, 0);
      GVariant* value = without_variants(wrapped);
      apply(name_space, key, value);
      g_variant_unref(value);
      g_variant_unref(wrapped);
      g_variant_unref(reply);
      return true;
    }
    const std::string name = remote_error(error);
    g_error_free(error);
    if (read_one_ && name == "org.freedesktop.DBus.Error.UnknownMethod") {
      read_one_ = false;
      continue;
    }
    if (name == "org.freedesktop.portal.Error.NotFound") apply(name_space, key, nullptr);
    // Any other answer of the portal leaves this key as it was and the others to be read.
    return !name.empty() && !from_the_bus(name);
  }
}

void PortalSettings::apply(std::string_view name_space, std::string_view key, GVariant* value) {
  if (name_space == kAppearance && key == "color-scheme") {
    current_.scheme = scheme_of(value);
  } else if (name_space == kAppearance && key == "accent-color") {
    current_.accent = accent_of(value);
  } else if (name_space == kDesktopInterface && key == "enable-animations") {
    current_.animations = animations_of(value);
  }
}

void PortalSettings::on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* wrapped = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &wrapped);
  GVariant* value = without_variants(wrapped);
  auto* settings = static_cast<PortalSettings*>(self);
  const Appearance before = settings->current_;
  settings->apply(name_space, key, value);
  g_variant_unref(value);
  g_variant_unref(wrapped);
  settings->announce_since(before);
}

// What a portal said stays when it leaves; one that takes the name, at start or after a restart,
// is read again.
void PortalSettings::on_owner_changed(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  const char* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
  if (*new_owner == '\0') return;
  auto* settings = static_cast<PortalSettings*>(self);
  const Appearance before = settings->current_;
  settings->read_all();
  settings->announce_since(before);
}

void PortalSettings::announce_since(const Appearance& before) {
  if (current_ != before) on_change_(current_);
}

void PortalSettings::run() { bus_.run(); }

void PortalSettings::stop() { bus_.stop(); }

}  // namespace tarvo::platform::linux_detail
