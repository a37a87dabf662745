/*
 * Builds the three shared HTTP clients lazily, each from the base configuration with its own
 * changes. The accessors differ only in the lambda that makes the configuration; build_once runs
 * it under the client's own once flag and stores the result. The returned references stay valid as
 * long as this object lives, because a stored client is not replaced.
 */
#include "networking/http_clients.h"

#include "platform/console.h"

#include <cstdlib>

namespace tarvo {

SharedHttpClients::SharedHttpClients(asio::any_io_executor executor, CampusEndpoints endpoints)
    : executor_(std::move(executor)), endpoints_(std::move(endpoints)) {}

template <class MakeConfig>
const HttpClient& SharedHttpClients::build_once(std::once_flag& once,
                                                std::optional<HttpClient>& client,
                                                MakeConfig make_config, const char* failure) {
  // Concurrent first callers block here until the client is stored, so the dereference below
  // always finds a value. If the lambda throws, the flag stays unset and the next caller tries
  // again.
  std::call_once(once, [&] {
    auto built = HttpClient::build(executor_, make_config());
    if (!built) {
      // A client that cannot be built is a broken invariant, not a network failure.
      platform::console_println(std::string(failure) + ": " + built.error().full_form());
      std::abort();
    }
    client.emplace(std::move(*built));
  });
  return *client;  // NOLINT(*-optional-access): built above, or the program has stopped
}

const HttpClient& SharedHttpClients::campus_http_client() {
  auto make_config = [this] {
    ClientConfig config = base_client_builder(endpoints_);
    config.proxy_mode = ProxyMode::None;
    return config;
  };
  return build_once(campus_once_, campus_, make_config, "HTTP client should build");
}

const HttpClient& SharedHttpClients::srun_https_client() {
  auto make_config = [this] {
    ClientConfig config = base_client_builder(endpoints_);
    config.https_only = true;
    // Changes the configuration before the client takes it; a built client's hosts are fixed.
    resolve_staff_portal(config, endpoints_.staff_portal_host, endpoints_.staff_portal_address);
    return config;
  };
  return build_once(srun_once_, srun_, make_config, "SRun HTTPS client should build");
}

const HttpClient& SharedHttpClients::update_http_client() {
  auto make_config = [this] {
    ClientConfig config = base_client_builder(endpoints_);
    config.max_redirects = 5;
    config.connect_timeout = std::chrono::seconds(10);
    config.read_timeout = std::chrono::seconds(60);
    // Holds for the redirects as well, so all of the up to five hops must be https.
    config.https_only = true;
    return config;
  };
  return build_once(update_once_, update_, make_config, "HTTP client should build");
}

}  // namespace tarvo
