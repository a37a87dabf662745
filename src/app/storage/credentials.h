#pragma once

#include "core/app_error.h"
#include "core/result.h"
#include "core/secret_string.h"
#include "platform/credential_store.h"

#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tarvo::storage {

// The campus account. Both texts are wiped when the value goes.
struct Credentials {
  std::string account;
  SecretString password;

  Credentials() = default;
  Credentials(std::string a, SecretString p) : account(std::move(a)), password(std::move(p)) {}
  Credentials(Credentials&&) = default;
  Credentials& operator=(Credentials&&) = default;
  ~Credentials() { wipe(account.data(), account.capacity()); }
};

class CredentialError {
 public:
  struct EmptyCredentials {};
  struct Encoding {
    std::string description;
  };
  struct TooLarge {
    std::size_t limit;
    std::size_t size;
  };
  using Platform = platform::CredentialStoreError;
  using Value = std::variant<EmptyCredentials, Encoding, Platform, TooLarge>;

  CredentialError(Value v) : value_(std::move(v)) {}

  const Value& value() const { return value_; }
  std::string text() const;
  // The variant's name and fields over several lines.
  std::string debug() const;

 private:
  Value value_;
};

AppError credential_error_with_context(const CredentialError& error, std::string message);

// The stored form: account then password, each a length and its bytes.
SecretString encode_credential_blob(const Credentials& credentials);
Result<Credentials, CredentialError> decode_credential_blob(std::span<const std::uint8_t> blob);
// An account of white space only, or an empty password.
bool is_blank_credentials(std::string_view account, std::string_view password);

// Where the blob lives; the system's store, or a stand-in in tests.
class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  virtual Result<bool, platform::CredentialStoreError> read_blob(
      const platform::CredentialBlobSink& sink, const platform::PromptNotice& asking) = 0;
  virtual Result<void, platform::CredentialStoreError> write_blob(
      std::span<const std::uint8_t> blob) = 0;
};

CredentialBackend& system_credential_backend();

// Nothing when no account is stored. Blocking; `asking` follows the store's question to the
// person, when it asks one.
Result<std::optional<Credentials>, CredentialError> read_credentials(
    CredentialBackend& backend = system_credential_backend(),
    const platform::PromptNotice& asking = {});
Result<void, CredentialError> write_credentials(
    const Credentials& credentials, CredentialBackend& backend = system_credential_backend());

}  // namespace tarvo::storage
