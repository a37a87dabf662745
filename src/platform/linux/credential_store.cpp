#include "platform/credential_store.h"

#include <libsecret/secret.h>

namespace tarvo::platform {
namespace {

constexpr const char* kLabel = "Varsa Net Client";
constexpr const char* kContentType = "application/octet-stream";

const SecretSchema* schema() {
  static const SecretSchema s = {
      "io.dessa.tarvo",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

CredentialStoreError take_error(GError* error) {
  CredentialStoreError e{CredentialStoreError::Kind::SecretService, 0,
                         error && error->message ? error->message : "unknown error"};
  if (error) g_error_free(error);
  return e;
}

}  // namespace

Result<bool, CredentialStoreError> read_credential_blob(const CredentialBlobSink& sink) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "target",
                                                          kCredentialTarget, nullptr);
  if (error) {
    if (value) secret_value_unref(value);
    return take_error(error);
  }
  if (!value) return false;
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  sink(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  // The value lives in libsecret's non-pageable memory, which it clears when it frees it.
  secret_value_unref(value);
  return true;
}

Result<void, CredentialStoreError> write_credential_blob(std::span<const std::uint8_t> blob) {
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(blob.data()),
                                        static_cast<gssize>(blob.size()), kContentType);
  GError* error = nullptr;
  const gboolean ok =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, kLabel, value, nullptr,
                                        &error, "target", kCredentialTarget, nullptr);
  secret_value_unref(value);
  if (!ok || error) return take_error(error);
  return {};
}

}  // namespace tarvo::platform
