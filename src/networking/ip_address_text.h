#pragma once

#include <asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// An IPv4 address in dotted-decimal form or an IPv6 address in its standard text forms (no
// zone, no brackets).
std::optional<asio::ip::address> parse_ip_address(std::string_view text);

// Dotted decimal for IPv4, the RFC 5952 form for IPv6.
std::string ip_address_text(const asio::ip::address& address);

}  // namespace tarvo
