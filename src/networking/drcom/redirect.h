#pragma once

// Recognising the Dr.COM gateway's redirect of the network probe.

#include "core/result.h"
#include "networking/drcom/login_request.h"

#include <asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo::drcom {

inline constexpr std::string_view kGatewayServer = "NetEngine Server 1.0";

// A log line of a redirect that is not taken; the probe's page reading follows it.
struct RedirectLog {
  const char* message;
  std::optional<std::string> detail;
};

// The redirect values, or why the response is read as a page instead (nullopt: silently).
using RedirectReading = std::variant<DormRedirect, std::optional<RedirectLog>>;

// Status exactly 302 and the Server header byte for byte kGatewayServer.
bool is_gateway_redirect(int status, const std::optional<std::string>& server);

// `location` is the Location header as text (absent, or the HTTP layer's error for a value that
// is not text); `gateway` the configured gateway IPv4 address.
RedirectReading read_gateway_redirect(const Result<std::optional<std::string>>& location,
                                      std::string_view gateway);

// The enhanced-security test: the local address written as text must equal `wlanuserip`.
std::optional<RedirectLog> check_redirect_user_ip(const asio::ip::address& local,
                                                  std::string_view wlanuserip);

}  // namespace tarvo::drcom
