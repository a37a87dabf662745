#pragma once

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tarvo::platform {

// The name under which the campus account is stored in the user's credential store.
inline constexpr const char* kCredentialTarget = "io.dessa.tarvo.secret";
// Larger blobs are refused before the store is asked.
inline constexpr std::size_t kCredentialBlobLimit = 2560;

// A failure of the system's credential store, in the system's own terms.
struct CredentialStoreError {
  enum class Kind : std::uint8_t { Windows, SecretService };
  Kind kind;
  // Windows: the failed call's last error as an HRESULT.
  std::uint32_t hresult = 0;
  // Secret Service: the service's (or D-Bus's) own message.
  std::string message;
};

// Receives the stored blob in the store's own buffer, which is wiped after the call.
using CredentialBlobSink = std::function<void(std::span<const std::uint8_t>)>;

// Looks up the stored blob and hands it to `sink`; false only when nothing is stored. An entry the
// store holds but will not open (a locked keyring) is an error.
Result<bool, CredentialStoreError> read_credential_blob(const CredentialBlobSink& sink);
// Creates the entry or replaces the one that is there.
Result<void, CredentialStoreError> write_credential_blob(std::span<const std::uint8_t> blob);

}  // namespace tarvo::platform
