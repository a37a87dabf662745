#pragma once

// The program's HTTP client: libcurl driven by Asio. Requests are coroutines on the client's
// executor, which must run on one thread (the network runtime's io_context does). A request
// completes when the response head has arrived; the body is read from the HttpResponse. Cancelling
// the awaiting coroutine (e.g. the losing side of `||`) aborts the transfer: nothing more is sent.

#include "core/result.h"
#include "networking/endpoints.h"
#include "networking/http_error.h"
#include "networking/http_request.h"
#include "networking/http_response.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/address_v4.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

namespace http_detail {
class ClientCore;
}

enum class ProxyMode : std::uint8_t {
  // HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY (upper case first, then lower case), read once
  // when the client is built. No other proxy setting of the system is consulted.
  FromEnvironment,
  None,
};

struct ClientConfig {
  // Sent unless a request names its own.
  std::string user_agent;
  // Covers the whole connect phase: name lookup, TCP, proxy tunnel, TLS handshake.
  std::chrono::milliseconds connect_timeout;
  // Longest wait for the next bytes of the response once connected; restarts after every read.
  std::chrono::milliseconds read_timeout;
  std::optional<std::chrono::milliseconds> total_timeout;
  // Refuses, before any connection, a URL (or a redirect target) whose scheme is not https.
  bool https_only = false;
  // Redirects followed; 0 returns every 3xx response as it is.
  int max_redirects = 0;
  ProxyMode proxy_mode = ProxyMode::FromEnvironment;
  // Host names connected to at a fixed address, port 443, without a name lookup.
  std::map<std::string, asio::ip::address_v4> fixed_hosts;
  // Test seams (CampusEndpoints).
  std::vector<std::string> connect_to;
  std::optional<std::string> ca_file;
};

// The settings every client starts from: User-Agent "Dessa Service", no redirects, connect limit
// 5 s, read limit 15 s, no total limit, proxies from the environment, plus the endpoints' seams.
ClientConfig base_client_builder(const CampusEndpoints& endpoints);

// Connects `host` (port 443) to `address`; a second mapping of the same name replaces the first.
void resolve_staff_portal(ClientConfig& config, const std::string& host,
                          asio::ip::address_v4 address);

// A handle to one connection pool; copies share it. Safe to use from any coroutine.
class HttpClient {
 public:
  static Result<HttpClient> build(const asio::any_io_executor& executor, ClientConfig config);

  // Resolves once the response head has arrived; errors are HTTP errors (http_failure).
  asio::awaitable<Result<HttpResponse>> send(HttpRequest request) const;

 private:
  explicit HttpClient(std::shared_ptr<http_detail::ClientCore> core) : core_(std::move(core)) {}
  std::shared_ptr<http_detail::ClientCore> core_;
};

}  // namespace tarvo
