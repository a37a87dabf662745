#include "platform/credential_store.h"

// The prompt of an unlock asked for by path belongs to libsecret's path-based calls.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::platform {
namespace {

constexpr const char* kLabel = "Varsa Net Client";
constexpr const char* kContentType = "application/octet-stream";
// A locked keyring whose unlock prompt was dismissed, or could not be shown, hides the item's
// secret; the account is still there, so this is not "nothing stored".
constexpr const char* kLockedForReading = "the keyring that holds the campus account is locked";
constexpr const char* kLockedForWriting = "the keyring the campus account is saved in is locked";

// Items are stored under the schema's name too (xdg:schema), as libsecret stores them.
constexpr SecretSchema make_schema(SecretSchemaFlags flags) {
  return {"io.dessa.tarvo",
          flags,
          {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
          0,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr};
}
constexpr SecretSchema kStoreSchema = make_schema(SECRET_SCHEMA_NONE);
// A keyring that gnome-keyring loads locked from its file (an automatic login, a daemon restart)
// matches only the attributes it keeps hashed there, and the schema's name is not one of them:
// the item is found by its own attribute alone.
constexpr SecretSchema kSearchSchema = make_schema(SECRET_SCHEMA_DONT_MATCH_NAME);

CredentialStoreError secret_service_error(std::string message) {
  return {CredentialStoreError::Kind::SecretService, 0, std::move(message)};
}

// The service's own message, but for a locked keyring a text that says which keyring it is.
CredentialStoreError take_error(GError* error, const char* locked_text) {
  CredentialStoreError e = secret_service_error(
      g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ? locked_text
      : error && error->message                                    ? error->message
                                                                   : "unknown error");
  if (error) g_error_free(error);
  return e;
}

// How long the daemon is given to close a session; a session left open costs only its memory.
constexpr gint kCloseTimeoutMs = 2000;

// Closes the service's session before letting the service go: the daemon keeps a session until it
// is closed or its client leaves the bus, and the program stays on the bus while it runs, so an
// unclosed session per read or save would pile up in the daemon.
struct ServiceClose {
  void operator()(SecretService* service) const {
    GDBusProxy* proxy = G_DBUS_PROXY(service);
    const gchar* session = secret_service_get_session_dbus_path(service);
    // The daemon that opened the session by its own bus name: a daemon gone since then took its
    // sessions along, and none is started only to be told to close one.
    gchar* owner = g_dbus_proxy_get_name_owner(proxy);
    if (session && owner) {
      GVariant* closed = g_dbus_connection_call_sync(
          g_dbus_proxy_get_connection(proxy), owner, session, "org.freedesktop.Secret.Session",
          "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCloseTimeoutMs, nullptr,
          nullptr);
      if (closed) g_variant_unref(closed);
    }
    g_free(owner);
    g_object_unref(service);
  }
};
using Service = std::unique_ptr<SecretService, ServiceClose>;

// A service of this call's own, not libsecret's shared one: that one keeps the bus name of the
// daemon it first met and follows a restarted daemon only on a thread that runs GLib's main loop.
Service open_service(GError** error) {
  return Service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                          nullptr, error));
}
struct ItemsUnref {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// The waits for a person that an ending process dismisses, and whether it has.
struct PromptWaits {
  std::mutex mutex;
  bool dismissed = false;
  std::vector<GCancellable*> waiting;
};
PromptWaits& prompt_waits() {
  static auto* waits = new PromptWaits();  // never destroyed: a read may outlive main
  return *waits;
}

// One call's wait for the person, which dismiss_credential_prompts ends: libsecret answers a
// cancelled wait by dismissing the prompt in the service.
class PromptWait {
 public:
  PromptWait() {
    PromptWaits& waits = prompt_waits();
    const std::lock_guard lock(waits.mutex);
    if (waits.dismissed) return;
    cancellable_ = g_cancellable_new();
    waits.waiting.push_back(cancellable_);
  }
  PromptWait(const PromptWait&) = delete;
  PromptWait& operator=(const PromptWait&) = delete;
  ~PromptWait() {
    if (!cancellable_) return;
    PromptWaits& waits = prompt_waits();
    {
      const std::lock_guard lock(waits.mutex);
      std::erase(waits.waiting, cancellable_);
    }
    g_object_unref(cancellable_);
  }

  // Null when the prompts were dismissed before this call began.
  GCancellable* cancellable() const { return cancellable_; }
  bool began_dismissed() const { return !cancellable_; }
  bool ended_by_dismissal() const {
    return cancellable_ && g_cancellable_is_cancelled(cancellable_);
  }

 private:
  GCancellable* cancellable_ = nullptr;
};

// The service's Unlock of an item or a collection; its answer says whether a prompt must ask a
// person first ("/": no prompt). A dismissed prompt leaves it locked.
Result<void, CredentialStoreError> unlock(SecretService* service, GDBusProxy* locked,
                                          const PromptNotice& asking, const char* locked_text) {
  const PromptWait wait;
  if (wait.began_dismissed()) return secret_service_error(locked_text);
  const gchar* paths[] = {g_dbus_proxy_get_object_path(locked)};
  GError* error = nullptr;
  const std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_proxy_call_sync(
      G_DBUS_PROXY(service), "Unlock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
  if (!reply) return take_error(error, locked_text);
  const gchar* prompt = nullptr;
  g_variant_get(reply.get(), "(@ao&o)", nullptr, &prompt);
  if (g_strcmp0(prompt, "/") == 0) return {};
  if (asking) asking(true);
  GVariant* answer = secret_service_prompt_at_dbus_path_sync(service, prompt, wait.cancellable(),
                                                             G_VARIANT_TYPE("ao"), &error);
  if (asking) asking(false);
  // The answer lists what the person unlocked: nothing when they dismissed the prompt.
  const bool opened = answer && g_variant_n_children(answer) > 0;
  if (answer) g_variant_unref(answer);
  if (wait.ended_by_dismissal()) {
    if (error) g_error_free(error);
    return secret_service_error(locked_text);
  }
  if (error) return take_error(error, locked_text);
  if (!opened) return secret_service_error(locked_text);
  return {};
}

}  // namespace

Result<bool, CredentialStoreError> read_credential_blob(const CredentialBlobSink& sink,
                                                        const PromptNotice& asking) {
  GError* error = nullptr;
  const Service service = open_service(&error);
  if (!service) return take_error(error, kLockedForReading);
  GHashTable* attributes =
      secret_attributes_build(&kSearchSchema, "target", kCredentialTarget, nullptr);
  // Locked items are found too; they are unlocked below, where it is known whether a person is
  // asked.
  const std::unique_ptr<GList, ItemsUnref> items(secret_service_search_sync(
      service.get(), &kSearchSchema, attributes, SECRET_SEARCH_NONE, nullptr, &error));
  g_hash_table_unref(attributes);
  if (error) return take_error(error, kLockedForReading);
  if (!items) return false;
  SecretItem* item = SECRET_ITEM(items->data);
  if (secret_item_get_locked(item)) {
    if (auto unlocked = unlock(service.get(), G_DBUS_PROXY(item), asking, kLockedForReading);
        !unlocked)
      return unlocked.error();
  }
  if (!secret_item_load_secret_sync(item, nullptr, &error))
    return take_error(error, kLockedForReading);
  const std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
  if (!value) return take_error(nullptr, kLockedForReading);
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  sink(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  // The value lives in libsecret's non-pageable memory, which it clears when it frees it.
  return true;
}

Result<void, CredentialStoreError> write_credential_blob(std::span<const std::uint8_t> blob) {
  GError* error = nullptr;
  const Service service = open_service(&error);
  if (!service) return take_error(error, kLockedForWriting);
  // A locked keyring is unlocked here, as for a read, and not by the store's own unlock: a wait in
  // that one may miss its cancellation and never end.
  const std::unique_ptr<SecretCollection, ObjectUnref> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  if (error) return take_error(error, kLockedForWriting);
  if (collection && secret_collection_get_locked(collection.get())) {
    if (auto unlocked =
            unlock(service.get(), G_DBUS_PROXY(collection.get()), {}, kLockedForWriting);
        !unlocked)
      return unlocked.error();
  }
  const std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(
      reinterpret_cast<const gchar*>(blob.data()), static_cast<gssize>(blob.size()), kContentType));
  GHashTable* attributes =
      secret_attributes_build(&kStoreSchema, "target", kCredentialTarget, nullptr);
  const gboolean ok =
      secret_service_store_sync(service.get(), &kStoreSchema, attributes, SECRET_COLLECTION_DEFAULT,
                                kLabel, value.get(), nullptr, &error);
  g_hash_table_unref(attributes);
  if (!ok || error) return take_error(error, kLockedForWriting);
  return {};
}

void dismiss_credential_prompts() {
  PromptWaits& waits = prompt_waits();
  const std::lock_guard lock(waits.mutex);
  waits.dismissed = true;
  for (GCancellable* waiting : waits.waiting) g_cancellable_cancel(waiting);
}

}  // namespace tarvo::platform
