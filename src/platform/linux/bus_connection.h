#pragma once

#include "core/result.h"

#include <gio/gio.h>

#include <atomic>
#include <vector>

namespace tarvo::platform::linux_detail {

// The message of `error`, which is freed, after `what`.
AppError take_error(GError* error, const char* what);

// A D-Bus connection of its own with its signal subscriptions, carried by a main context of its
// own. Made, connected, run and destroyed on one thread, whose default context it is meanwhile;
// nothing wakes that thread but a signal or `stop`.
class BusConnection {
 public:
  BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  ~BusConnection();

  // Connects to the bus at `address`; `bus` names it in the error.
  Status connect(const char* address, const char* bus);
  // Subscribes `callback` to the signal that `sender` sends; `sender` may be a well-known name,
  // whose owner of the moment is then the only one heard. With `arg0`, only the signals whose
  // first argument is that string.
  void subscribe(const char* sender, const char* interface, const char* member, const char* path,
                 GDBusSignalCallback callback, gpointer user_data, const char* arg0 = nullptr);
  // Dispatches the signals until `stop` has been asked, also when it was asked before.
  void run();
  // Safe from any thread; cuts a `connect` or a call short.
  void stop();

  // Null until `connect` succeeded.
  GDBusConnection* connection() const { return connection_; }
  // For every blocking step of the owner, so that `stop` ends it.
  GCancellable* cancellable() const { return cancel_; }

 private:
  GMainContext* context_;
  GCancellable* cancel_;
  GDBusConnection* connection_ = nullptr;
  std::vector<unsigned> subscriptions_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tarvo::platform::linux_detail
