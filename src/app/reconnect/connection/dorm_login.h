#pragma once

// The Dr.COM gateway's login request and its answer.

#include "app/reconnect/check.h"
#include "app/storage/credentials.h"
#include "core/result.h"
#include "networking/drcom/login_request.h"
#include "networking/endpoints.h"
#include "networking/http_client.h"
#include "settings/settings.h"

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

namespace tarvo::reconnect {

struct DormLogin {
  const drcom::DormRedirect& redirect;
  const storage::Credentials& credentials;
  const Settings& settings;
  const LoginContext& context;
};

// With enhanced security the environment check runs first; the password is sent only after it
// passed on an unchanged network.
asio::awaitable<Status> dorm_login(const HttpClient& campus, const CampusEndpoints& endpoints,
                                   DormLogin login);

// The local address the system would use toward the gateway (a UDP connect sends nothing).
Result<asio::ip::address> local_ipv4_toward_gateway(asio::ip::address_v4 gateway);

}  // namespace tarvo::reconnect
