/*
 * Reads the proxy variables into one settings value and picks the proxy for a scheme, with the
 * catch-all entry as fallback.
 */
#include "networking/http_proxy.h"

#include <cstdlib>

namespace tarvo::http_detail {
namespace {

// The upper-case name wins; a variable set to empty text counts as unset, so the lower-case one is
// tried next.
std::string first_set(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

ProxySettings proxy_settings_from_environment() {
  return ProxySettings{
      .http = first_set("HTTP_PROXY", "http_proxy"),
      .https = first_set("HTTPS_PROXY", "https_proxy"),
      .all = first_set("ALL_PROXY", "all_proxy"),
      .no_proxy = first_set("NO_PROXY", "no_proxy"),
  };
}

std::string proxy_for_scheme(const ProxySettings& settings, std::string_view scheme) {
  const std::string& own = scheme == "https" ? settings.https : settings.http;
  return own.empty() ? settings.all : own;
}

}  // namespace tarvo::http_detail
