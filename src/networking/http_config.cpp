/*
 * Supplies the default client settings and the one edit shared as a helper; callers adjust the
 * returned value before passing it to HttpClient::build.
 */
#include "networking/http_client.h"

namespace tarvo {

ClientConfig base_client_builder(const CampusEndpoints& endpoints) {
  return ClientConfig{
      .user_agent = "Dessa Service",
      .connect_timeout = std::chrono::seconds(5),
      .read_timeout = std::chrono::seconds(15),
      .total_timeout = std::nullopt,
      .https_only = false,
      .max_redirects = 0,
      .proxy_mode = ProxyMode::FromEnvironment,
      .fixed_hosts = {},
      .connect_to = endpoints.connect_to,
      .ca_file = endpoints.ca_file,
  };
}

// Only edits the map; ClientCore::prepare turns it into curl's resolve entries for each request.
void resolve_staff_portal(ClientConfig& config, const std::string& host,
                          asio::ip::address_v4 address) {
  config.fixed_hosts[host] = address;
}

}  // namespace tarvo
