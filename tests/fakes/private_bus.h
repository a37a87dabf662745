#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvo::test {

// A dbus-daemon of the test's own, of the system or the session bus's type, listening on the
// socket "bus" in a fresh directory. While it lives its address is DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS, so the program's code for that bus talks to it.
class PrivateBus {
 public:
  enum class Kind { System, Session };
  // A name that the daemon starts `command` for when a message asks for it.
  struct Activatable {
    std::string name;
    std::string command;
  };

  explicit PrivateBus(Kind kind, const std::vector<Activatable>& activatable = {});
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus();

  // Empty when the daemon runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  const std::string& address() const { return address_; }
  const std::string& directory() const { return directory_; }

 private:
  const char* variable_;
  std::string directory_;
  std::string address_;
  std::string failure_;
  pid_t daemon_ = -1;
};

// A new client connection to the bus at `address`; null when it cannot be had.
GDBusConnection* connect_to_bus(const std::string& address);
// True when `connection` became the primary owner of `name`.
bool own_bus_name(GDBusConnection* connection, const char* name);

// A client of a system bus that plays logind: it may take org.freedesktop.login1 and sends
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
