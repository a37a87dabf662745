#include "platform/linux/logind_sleep_signal.h"

#include <string>

namespace tarvo::platform::linux_detail {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
// The bus daemon answers at once; a hung one must not hold the thread for GLib's 25 s.
constexpr int kQuestionTimeoutMs = 5000;

AppError take_error(GError* error, const char* what) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return AppError::message(std::string(what) + ": " + text);
}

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
    : context_(g_main_context_new()),
      cancel_(g_cancellable_new()),
      on_resume_(std::move(on_resume)) {
  // Signals are dispatched on the main context that is the thread's default at subscription.
  g_main_context_push_thread_default(context_);
}

LogindSleepSignal::~LogindSleepSignal() {
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_object_unref(cancel_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

Status LogindSleepSignal::connect() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancel_, &error);
  if (!address) return take_error(error, "no system bus address");
  // A connection of its own, so that closing it at the end touches nobody else's.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel_, &error);
  g_free(address);
  if (!connection_) return take_error(error, "cannot connect to the system bus");

  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, kLogindName, "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep,
      &on_resume_, nullptr);
  // The bus handles the match rule before this question, so no signal sent after the answer
  // is missed.
  GVariant* owner = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", kLogindName), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, kQuestionTimeoutMs, cancel_, &error);
  if (!owner) return take_error(error, "logind is not on the system bus");
  g_variant_unref(owner);
  return {};
}

void LogindSleepSignal::run() {
  while (!stopping_.load()) g_main_context_iteration(context_, TRUE);
}

void LogindSleepSignal::stop() {
  stopping_.store(true);
  g_cancellable_cancel(cancel_);
  g_main_context_wakeup(context_);
}

}  // namespace tarvo::platform::linux_detail
