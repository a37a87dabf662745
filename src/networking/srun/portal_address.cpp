/*
 * Tests whether an address is on the staff portal and reads the AC ID from its query or path. The
 * two are independent: parse_srun_portal_query ignores the host, so that has to be tested
 * separately.
 */
#include "networking/srun/portal_address.h"

#include "networking/form_urlencoded.h"
#include "networking/unicode_text.h"

namespace tarvo::srun {

bool is_staff_portal_url(const Url& url, std::string_view portal_host) {
  return url.scheme() == "https" && !url.host().empty() &&
         unicode_text::equals_ignoring_ascii_case(url.host(), portal_host) &&
         url.port().value_or(443) == 443 && url.username().empty() && url.password().empty();
}

std::optional<std::uint16_t> parse_srun_portal_query(const Url& url) {
  const std::string_view path = url.path();
  if (path == "/srun_portal_pc") {
    for (const auto& pair : form_urlencoded::parse(url.query().value_or(""))) {
      // The first ac_id decides even when it is no number: ac_id=x&ac_id=5 gives nullopt, not 5.
      if (pair.name == "ac_id") return parse_u16(pair.value);
    }
    return std::nullopt;
  }
  constexpr std::string_view kPrefix = "/index_";
  constexpr std::string_view kSuffix = ".html";
  // /index_12.html has 14 characters, more than 7 + 5, which leaves "12" to parse.
  if (path.starts_with(kPrefix) && path.ends_with(kSuffix) &&
      path.size() > kPrefix.size() + kSuffix.size()) {
    return parse_u16(path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size()));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> parse_u16(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value cannot overflow: the largest intermediate is 65535 * 10 +
    // 9.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace tarvo::srun
