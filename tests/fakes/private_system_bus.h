#pragma once

#include <string>
#include <sys/types.h>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvo::test {

// A dbus-daemon of the test's own, of the system bus's type, listening in a fresh directory.
// While it lives its address is DBUS_SYSTEM_BUS_ADDRESS, so the program's system-bus code
// talks to it.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;
  ~PrivateSystemBus();

  // Empty when the daemon runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  const std::string& address() const { return address_; }

 private:
  std::string directory_;
  std::string address_;
  std::string failure_;
  pid_t daemon_ = -1;
};

// A client of that bus that plays logind: it may take org.freedesktop.login1 and sends
// PrepareForSleep from /org/freedesktop/login1, whether it owns the name or not.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address);
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;
  ~FakeLogind();

  bool connected() const { return connection_ != nullptr; }
  // True when this client became the name's primary owner.
  bool own_name();
  // Sends the signal and waits until the bus has it.
  void prepare_for_sleep(bool start);

 private:
  GDBusConnection* connection_ = nullptr;
};

}  // namespace tarvo::test
