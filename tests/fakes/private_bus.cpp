/*
 * Runs a dbus-daemon as a child process on a config written to a temporary directory, and gives
 * GDBus clients for it. The constructor's order matters: directory, config and service files,
 * fork, a blocking read of the printed address, and only then the environment variable. A failed
 * mkdtemp, pipe or daemon start leaves its reason in failure_, and the destructor copes with each
 * of those partial states. FakeLogind has a connection of its own, so its signals pass through the
 * daemon as another process's would.
 */
#include "private_bus.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvo::test {
namespace {

// The open policy is what lets an ordinary client own a name such as org.freedesktop.login1. With
// `directory` /tmp/x the socket is /tmp/x/bus and the service files are looked up in
// /tmp/x/services.
std::string bus_config(const char* type, const std::string& directory, bool services) {
  const std::string service_dir =
      services ? "\n  <servicedir>" + directory + "/services</servicedir>" : "";
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)" +
         std::string(type) +
         R"(</type>
  <listen>unix:path=)" +
         directory + R"(/bus</listen>)" + service_dir + R"(
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
}

// The daemon prints its address once it listens.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of file comes when the child exits without printing, for example after a failed exec,
    // and gives an empty line.
    if (n <= 0 || c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

PrivateBus::PrivateBus(Kind kind, const std::vector<Activatable>& activatable)
    : variable_(kind == Kind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS") {
  char pattern[] = "/tmp/tarvo-bus-XXXXXX";
  if (!::mkdtemp(pattern)) {
    failure_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  directory_ = pattern;
  const std::string config = directory_ + "/bus.conf";
  // The temporary stream closes at the end of the statement, so the config is on disk before the
  // daemon is forked.
  std::ofstream(config) << bus_config(kind == Kind::System ? "system" : "session", directory_,
                                      !activatable.empty());
  if (!activatable.empty()) std::filesystem::create_directory(directory_ + "/services");
  for (const auto& service : activatable) {
    std::ofstream(directory_ + "/services/" + service.name + ".service")
        << "[D-BUS Service]\nName=" << service.name << "\nExec=" << service.command << "\n";
  }

  int out[2];
  // Close-on-exec keeps both pipe ends out of the daemon; the copy that dup2 puts on stdout does
  // not inherit the flag and survives the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const std::string config_arg = "--config-file=" + config;
  daemon_ = ::fork();
  if (daemon_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Our write end has to be closed by now: while it is open, a daemon that dies silently gives no
  // end of file and this read would hang.
  address_ = daemon_ > 0 ? read_line(out[0]) : "";
  ::close(out[0]);
  if (address_.empty()) {
    failure_ = "dbus-daemon did not start";
    return;
  }
  ::setenv(variable_, address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  ::unsetenv(variable_);
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    // Waiting reaps the child and makes sure that the daemon is gone before its directory is
    // removed.
    while (::waitpid(daemon_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code ec;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ec);
}

// Opens a separate connection, not the shared one of g_bus_get_sync, so closing it disturbs no
// other user. The message-bus flag makes GDBus say Hello and get a unique name. The caller owns
// the result.
GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

FakeLogind::FakeLogind(const std::string& address) : connection_(connect_to_bus(address)) {}

FakeLogind::~FakeLogind() {
  if (!connection_) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool own_bus_name(GDBusConnection* connection, const char* name) {
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // Since queueing is refused, a name held by another client gives 3 and so false, instead of 2
  // and a place in the queue. Asking again for a name already owned gives 4, also false.
  return result == kPrimaryOwner;
}

bool FakeLogind::own_name() { return own_bus_name(connection_, "org.freedesktop.login1"); }

void FakeLogind::prepare_for_sleep(bool start) {
  g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                g_variant_new("(b)", start ? TRUE : FALSE), nullptr);
  // Emitting only queues the message; the flush blocks until it is written out.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

}  // namespace tarvo::test
