#pragma once

// What a connection attempt reaches the campus through: where the services are, the shared
// clients and the account store.

#include "app/storage/credentials.h"
#include "core/runtime.h"
#include "networking/endpoints.h"
#include "networking/http_clients.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::reconnect {

// Blocking; tells `asking` while the store waits for the person (Linux's unlock prompt).
using CredentialRead =
    std::function<Result<std::optional<storage::Credentials>, storage::CredentialError>(
        const platform::PromptNotice&)>;

struct AccountSource {
  // The runtime's pool for blocking work; the store is never read on the network thread.
  Runtime::Executor blocking;
  CredentialRead read;
};

struct CampusAccess {
  CampusEndpoints endpoints;
  std::shared_ptr<SharedHttpClients> clients;
  AccountSource account;
};

}  // namespace tarvo::reconnect
