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

// Told true when the store asks the person a question before it answers (the keyring's unlock
// prompt) and false once they have answered it; the time between is theirs, not the store's.
using PromptNotice = std::function<void(bool asking)>;

// Looks up the stored blob and hands it to `sink`; false only when nothing is stored. An entry the
// store holds but will not open (a locked keyring whose unlock was refused) is an error. A locked
// entry is unlocked first, which may ask the person; only Linux ever asks.
Result<bool, CredentialStoreError> read_credential_blob(const CredentialBlobSink& sink,
                                                        const PromptNotice& asking = {});
// Creates the entry or replaces the one that is there.
Result<void, CredentialStoreError> write_credential_blob(std::span<const std::uint8_t> blob);

// For a process that is ending: every unlock prompt a read or save is waiting on ends as dismissed,
// the call as a locked keyring ends, and a read that comes to its unlock later asks no one and ends
// the same way. It cannot be undone.
void dismiss_credential_prompts();

}  // namespace tarvo::platform
