#pragma once

#include <asio/ip/address_v4.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// Where the campus services are, handed to the login code. Production fills it from the build
// settings; tests point it at loopback fakes.
struct CampusEndpoints {
  // Plain-HTTP URL with an IPv4 host and the root path.
  std::string probe_url;
  asio::ip::address_v4 dorm_gateway;
  std::string staff_portal_host;
  // The staff portal host name always connects here, port 443, without a name lookup.
  asio::ip::address_v4 staff_portal_address;
  // "https://" and the host that serves the release feed.
  std::string release_origin;
  // The Ed25519 key that signs releases, 64 lower-case hex digits; empty when the build has none.
  std::string update_public_key;

  // Test seams, empty in production. Each entry "HOST:PORT:TO-HOST:TO-PORT" sends connections
  // for HOST:PORT to TO-HOST:TO-PORT while URLs, Host headers and TLS names stay as they are.
  std::vector<std::string> connect_to;
  // A CA bundle trusted in place of the system's.
  std::optional<std::string> ca_file;
};

CampusEndpoints production_endpoints();

}  // namespace tarvo
