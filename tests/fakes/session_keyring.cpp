/*
 * Drives the Secret Service over one D-Bus connection, opened in the constructor from
 * DBUS_SESSION_BUS_ADDRESS, so that variable must be set before the object is made. Without a
 * connection the string methods return the stored failure_ and open_sessions returns -1. lock and
 * unlock first resolve the "default" alias to a collection path, then act on that path.
 * restart_locked instead starts a process and watches the bus until the service's name changes
 * hands.
 */
#include "session_keyring.h"

#include "private_bus.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tarvo::test {
namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";

// The reply of a call, or null with the reason in `failure`.
GVariant* call(GDBusConnection* connection, const char* path, const char* interface,
               const char* method, GVariant* args, const char* reply_type, std::string& failure) {
  GError* error = nullptr;
  // GDBus takes over a floating `args` even when the call fails, so callers free only the reply. A
  // reply whose signature is not `reply_type` counts as an error too.
  GVariant* reply = g_dbus_connection_call_sync(connection, kService, path, interface, method, args,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                -1, nullptr, &error);
  if (!reply) {
    failure = std::string(method) + ": " + (error ? error->message : "no reply");
    if (error) g_error_free(error);
  }
  // On success `failure` stays untouched, so callers can return it at their end as the empty
  // string that means success.
  return reply;
}

// The process that owns the service's name on the bus; 0 when none does.
guint32 service_owner(GDBusConnection* connection) {
  // The bus itself answers this, so asking does not start the keyring. A name without an owner
  // gives an error, hence 0.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", kService), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return 0;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

}  // namespace

SessionKeyring::SessionKeyring() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address) connection_ = connect_to_bus(address);
  if (!connection_) failure_ = "no session bus";
}

SessionKeyring::~SessionKeyring() {
  if (!connection_) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

std::string SessionKeyring::lock() {
  if (!connection_) return failure_;
  std::string failure;
  GVariant* alias = call(connection_, kServicePath, kServiceInterface, "ReadAlias",
                         g_variant_new("(s)", "default"), "(o)", failure);
  if (!alias) return failure;
  const gchar* collection = nullptr;
  // "&o" borrows the string from `alias`, which therefore must live until after the last use of
  // `collection`, the failure text included.
  g_variant_get(alias, "(&o)", &collection);
  const gchar* paths[] = {collection};
  GVariant* locked = call(connection_, kServicePath, kServiceInterface, "Lock",
                          g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)", failure);
  if (locked) {
    GVariant* done = g_variant_get_child_value(locked, 0);
    // The first list of the reply holds what was locked without a prompt. One path went in, so one
    // must come back; an empty list means that the collection was not locked by this call.
    if (g_variant_n_children(done) != 1) failure = std::string("Lock left ") + collection + " open";
    g_variant_unref(done);
    g_variant_unref(locked);
  }
  g_variant_unref(alias);
  return failure;
}

std::string SessionKeyring::unlock(const std::string& password) {
  if (!connection_) return failure_;
  std::string failure;
  GVariant* alias = call(connection_, kServicePath, kServiceInterface, "ReadAlias",
                         g_variant_new("(s)", "default"), "(o)", failure);
  if (!alias) return failure;
  // A "plain" session has no key exchange, so the secret built below has empty parameters and
  // carries the password's bytes unencrypted.
  GVariant* opened =
      call(connection_, kServicePath, kServiceInterface, "OpenSession",
           g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", failure);
  if (opened) {
    const gchar* collection = nullptr;
    g_variant_get(alias, "(&o)", &collection);
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", nullptr, &session);
    // The fields are session, parameters, value and content type. The value is passed with its
    // size, so a zero byte inside the password does not cut it short.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    GVariant* unlocked =
        call(connection_, kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, secret), "()",
             failure);
    // The reply has no content; a refused password shows only as an error, which call() has
    // already put in `failure`.
    if (unlocked) g_variant_unref(unlocked);
    g_variant_unref(opened);
  }
  g_variant_unref(alias);
  return failure;
}

std::string SessionKeyring::remove(const std::string& target) {
  if (!connection_) return failure_;
  std::string failure;
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "target", target.c_str());
  GVariant* found = call(connection_, kServicePath, kServiceInterface, "SearchItems",
                         g_variant_new("(a{ss})", &attributes), "(aoao)", failure);
  if (!found) return failure;
  std::vector<std::string> items;
  // SearchItems returns unlocked items in list 0 and locked ones in list 1. The paths are copied
  // out, so the reply can be freed before the deletions start.
  for (gsize list = 0; list < 2; ++list) {
    GVariant* paths = g_variant_get_child_value(found, list);
    GVariantIter it;
    g_variant_iter_init(&it, paths);
    const gchar* path = nullptr;
    while (g_variant_iter_next(&it, "&o", &path)) items.emplace_back(path);
    g_variant_unref(paths);
  }
  g_variant_unref(found);
  for (const std::string& item : items) {
    GVariant* deleted = call(connection_, item.c_str(), "org.freedesktop.Secret.Item", "Delete",
                             nullptr, "(o)", failure);
    // The first error ends the loop, with earlier items already deleted. When nothing matched, the
    // loop does not run and the result is success.
    if (!deleted) return failure;
    g_variant_unref(deleted);
  }
  return failure;
}

std::string SessionKeyring::restart_locked(const std::string& prompter) {
  if (!connection_) return failure_;
  // Must be read before the fork, as the old owner is what the new one is told apart from. If this
  // is 4100, the polling below passes over 4100 and 0 and ends at, say, 4187. If it is 0, the
  // first owner seen is accepted.
  const guint32 before = service_owner(connection_);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The daemon outlives the test: it must not keep the test's sockets open.
    ::close_range(3, ~0U, 0);
    // gnome-keyring's own way to show its prompts through a prompter that is not the desktop's.
    if (!prompter.empty()) ::setenv("GNOME_KEYRING_TEST_PROMPTER", prompter.c_str(), 1);
    ::execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--replace", "--components=secrets",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) return "fork failed";
  int status = 0;
  // The daemon puts itself in the background, so this wait ends with the starting process, not
  // with the daemon. The retry covers a signal that interrupts the wait. A failed exec shows as
  // status 127.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "gnome-keyring-daemon --replace failed";
  // The new daemon takes the name once it has loaded the keyrings.
  for (int i = 0; i < 250; ++i) {
    // 250 rounds with 20 ms of sleep allow about five seconds, plus the time the calls take.
    const guint32 now = service_owner(connection_);
    if (now != 0 && now != before) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "no new gnome-keyring-daemon took the service's name";
}

int SessionKeyring::open_sessions() {
  if (!connection_) return -1;
  std::string failure;
  GVariant* reply =
      call(connection_, "/org/freedesktop/secrets/session", "org.freedesktop.DBus.Introspectable",
           "Introspect", nullptr, "(s)", failure);
  if (!reply) return -1;
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  // Each session is a child node of the sessions' path.
  int sessions = 0;
  // Only elements written with a name directly after `<node` match, so a bare root `<node>` is not
  // counted. Stepping `at` one character past a hit keeps strstr from finding it again. `xml`
  // points into `reply`, which is freed only after the count.
  for (const char* at = xml; (at = std::strstr(at, "<node name=")) != nullptr; ++at) ++sessions;
  g_variant_unref(reply);
  return sessions;
}

}  // namespace tarvo::test
