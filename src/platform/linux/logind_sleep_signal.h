#pragma once

#include "core/result.h"
#include "platform/linux/bus_connection.h"

#include <functional>

namespace tarvo::platform::linux_detail {

// logind's PrepareForSleep signal on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set). Made,
// connected, run and destroyed on one thread, whose own main context carries the signal;
// nothing wakes that thread but a signal or `stop`.
class LogindSleepSignal {
 public:
  // `on_resume` is called on `run`'s thread for every PrepareForSleep(false) that logind sends.
  explicit LogindSleepSignal(std::function<void()> on_resume);
  LogindSleepSignal(const LogindSleepSignal&) = delete;
  LogindSleepSignal& operator=(const LogindSleepSignal&) = delete;

  // Connects, subscribes and asks the bus whether org.freedesktop.login1 has an owner; fails
  // when there is no bus, no logind on it, or `stop` came first.
  Status connect();
  // Dispatches the signals until `stop` has been asked, also when it was asked before.
  void run();
  // Safe from any thread; cuts a `connect` short.
  void stop();

 private:
  std::function<void()> on_resume_;
  // Last, so that its subscription ends before what it calls.
  BusConnection bus_;
};

}  // namespace tarvo::platform::linux_detail
