/*
 * Reads text as an IPv4 address first and as IPv6 second, and writes addresses back as text.
 */
#include "networking/ip_address_text.h"

namespace tarvo {

std::optional<asio::ip::address> parse_ip_address(std::string_view text) {
  // Refuses an IPv6 zone suffix and an embedded NUL, which a C-style parser would take as the end.
  if (text.find_first_of(std::string_view("%\0", 2)) != std::string_view::npos) return std::nullopt;
  const std::string owned(text);
  std::error_code ec;
  const auto v4 = asio::ip::make_address_v4(owned, ec);
  if (!ec) return asio::ip::address(v4);
  const auto v6 = asio::ip::make_address_v6(owned, ec);
  if (!ec) return asio::ip::address(v6);
  return std::nullopt;
}

std::string ip_address_text(const asio::ip::address& address) { return address.to_string(); }

}  // namespace tarvo
