#include "session_keyring.h"

#include "private_bus.h"

#include <gio/gio.h>

#include <cstdlib>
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
  GVariant* reply = g_dbus_connection_call_sync(connection, kService, path, interface, method, args,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                -1, nullptr, &error);
  if (!reply) {
    failure = std::string(method) + ": " + (error ? error->message : "no reply");
    if (error) g_error_free(error);
  }
  return reply;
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
  g_variant_get(alias, "(&o)", &collection);
  const gchar* paths[] = {collection};
  GVariant* locked = call(connection_, kServicePath, kServiceInterface, "Lock",
                          g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)", failure);
  if (locked) {
    GVariant* done = g_variant_get_child_value(locked, 0);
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
  GVariant* opened =
      call(connection_, kServicePath, kServiceInterface, "OpenSession",
           g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", failure);
  if (opened) {
    const gchar* collection = nullptr;
    g_variant_get(alias, "(&o)", &collection);
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", nullptr, &session);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    GVariant* unlocked =
        call(connection_, kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, secret), "()",
             failure);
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
    if (!deleted) return failure;
    g_variant_unref(deleted);
  }
  return failure;
}

}  // namespace tarvo::test
