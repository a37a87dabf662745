#include "platform/linux/logind_sleep_signal.h"

namespace tarvo::platform::linux_detail {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
// The bus daemon answers at once; a hung one must not hold the thread for GLib's 25 s.
constexpr int kQuestionTimeoutMs = 5000;

void on_prepare_for_sleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer on_resume) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean start = FALSE;
  g_variant_get(parameters, "(b)", &start);
  // True announces the sleep, false reports the wake-up.
  if (!start) (*static_cast<std::function<void()>*>(on_resume))();
}

}  // namespace

LogindSleepSignal::LogindSleepSignal(std::function<void()> on_resume)
    : on_resume_(std::move(on_resume)) {}

Status LogindSleepSignal::connect() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, bus_.cancellable(), &error);
  if (!address) return take_error(error, "no system bus address");
  Status connected = bus_.connect(address, "system bus");
  g_free(address);
  if (!connected) return connected;

  bus_.subscribe(kLogindName, "org.freedesktop.login1.Manager", "PrepareForSleep",
                 "/org/freedesktop/login1", on_prepare_for_sleep, &on_resume_);
  // The bus handles the match rule before this question, so no signal sent after the answer
  // is missed.
  GVariant* owner = g_dbus_connection_call_sync(
      bus_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", kLogindName), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, kQuestionTimeoutMs, bus_.cancellable(), &error);
  if (!owner) return take_error(error, "logind is not on the system bus");
  g_variant_unref(owner);
  return {};
}

void LogindSleepSignal::run() { bus_.run(); }

void LogindSleepSignal::stop() { bus_.stop(); }

}  // namespace tarvo::platform::linux_detail
