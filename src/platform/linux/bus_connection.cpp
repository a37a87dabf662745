/*
 * Receives D-Bus signals on a main context of its own. The constructor makes that context the
 * thread's default, `connect` opens the bus, `subscribe` ties callbacks to both, and `run`
 * dispatches them on the same thread until `stop` ends the loop.
 */
#include "platform/linux/bus_connection.h"

#include <string>

namespace tarvo::platform::linux_detail {

AppError take_error(GError* error, const char* what) {
  // The text is copied first, because freeing the error frees its message too.
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return AppError::message(std::string(what) + ": " + text);
}

BusConnection::BusConnection() : context_(g_main_context_new()), cancel_(g_cancellable_new()) {
  // Signals are dispatched on the main context that is the thread's default at subscription.
  g_main_context_push_thread_default(context_);
}

BusConnection::~BusConnection() {
  // Unsubscribing needs the connection, so it comes before the close and the unref; `subscribe`
  // therefore requires a successful `connect`.
  for (const unsigned subscription : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(connection_, subscription);
  }
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_object_unref(cancel_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

Status BusConnection::connect(const char* address, const char* bus) {
  GError* error = nullptr;
  // A connection of its own, so that closing it at the end touches nobody else's.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel_, &error);
  if (!connection_) return take_error(error, (std::string("cannot connect to the ") + bus).c_str());
  return {};
}

void BusConnection::subscribe(const char* sender, const char* interface, const char* member,
                              const char* path, GDBusSignalCallback callback, gpointer user_data,
                              const char* arg0) {
  subscriptions_.push_back(
      g_dbus_connection_signal_subscribe(connection_, sender, interface, member, path, arg0,
                                         G_DBUS_SIGNAL_FLAGS_NONE, callback, user_data, nullptr));
}

// Each iteration may sleep until a source is ready. GLib keeps a wakeup sent before the sleep
// begins, so a `stop` arriving just after the check is not lost.
void BusConnection::run() {
  while (!stopping_.load()) g_main_context_iteration(context_, TRUE);
}

void BusConnection::stop() {
  // Set before the wakeup, so that the woken loop finds it true.
  stopping_.store(true);
  g_cancellable_cancel(cancel_);
  g_main_context_wakeup(context_);
}

}  // namespace tarvo::platform::linux_detail
