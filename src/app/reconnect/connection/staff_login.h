#pragma once

// The SRun portal login: the AC ID discovery, the challenge and the login request.

#include "app/reconnect/check.h"
#include "core/result.h"
#include "networking/http_client.h"
#include "networking/probe/page_recognition.h"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace tarvo::reconnect {

// A status outside 200–299 fails with "教工区网关返回 HTTP {status}"; else the decoded body.
asio::awaitable<Result<std::string>> srun_read_text(HttpResponse& response);

// At most four pages of the portal, redirects followed by hand on the portal only.
asio::awaitable<Result<std::string>> discover_ac_id(const HttpClient& client, const Url& entry,
                                                    std::string_view portal_host);

struct StaffAccount {
  std::string_view account;
  std::string_view password;
};

// True: the computer was already online; false: this login went through. `login_submitted` is
// set right before the request that carries the password values.
asio::awaitable<Result<bool>> srun_login(const HttpClient& client, std::string_view portal_host,
                                         StaffAccount account, const probe::StaffEntry& entry,
                                         const LoginSubmitted& login_submitted);

}  // namespace tarvo::reconnect
