#pragma once

#include <string>
#include <string_view>

namespace tarvo::http_detail {

// The proxy environment as read once; empty texts mean unset.
struct ProxySettings {
  std::string http;
  std::string https;
  std::string all;
  std::string no_proxy;
};

ProxySettings proxy_settings_from_environment();

// The proxy for a URL of that scheme; empty for a direct connection.
std::string proxy_for_scheme(const ProxySettings& settings, std::string_view scheme);

}  // namespace tarvo::http_detail
