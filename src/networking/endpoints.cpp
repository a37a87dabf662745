/*
 * Fills the endpoint set from the constants of the build configuration.
 */
#include "networking/endpoints.h"

#include "tarvo/endpoint_settings.h"

namespace tarvo {

// make_address_v4 throws on malformed text, so this relies on the build's check. An empty CA path
// becomes nullopt, which leaves the system's certificates in use, and connect_to stays empty.
CampusEndpoints production_endpoints() {
  // The build configuration has checked both addresses' form.
  return CampusEndpoints{
      .probe_url = build::probe_url,
      .dorm_gateway = asio::ip::make_address_v4(build::dorm_gateway),
      .staff_portal_host = build::staff_portal_host,
      .staff_portal_address = asio::ip::make_address_v4(build::staff_portal_address),
      .release_origin = std::string("https://") + build::release_host,
      .update_public_key = build::update_public_key,
      .connect_to = {},
      .ca_file = *build::trusted_ca_file ? std::optional<std::string>(build::trusted_ca_file)
                                         : std::nullopt,
  };
}

}  // namespace tarvo
