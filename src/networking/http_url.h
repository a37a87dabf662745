#pragma once

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;

namespace tarvo {

// An absolute URL, parsed and normalised the way browsers do for http(s) addresses: surrounding
// C0 controls and spaces trimmed, tabs and line breaks dropped, a backslash before the query read
// as a slash, the default port dropped, IPv4 number forms (0x7f.1, 2130706433) written as dotted
// decimal, the host percent-decoded and lower-cased, dot segments removed, and spaces, quotes,
// angle brackets, controls and non-ASCII bytes percent-encoded. Parsing itself is curl's.
class Url {
 public:
  static Result<Url> parse(std::string_view text);
  // Resolves a reference (absolute, scheme-relative, path, query or fragment) against this URL.
  Result<Url> join(std::string_view reference) const;

  // The serialised URL, fragment included.
  const std::string& href() const { return href_; }
  // Lower case, without the colon.
  const std::string& scheme() const { return scheme_; }
  // Empty when absent; as written in the URL (percent-encoded).
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Lower case; an IPv6 address keeps its brackets.
  const std::string& host() const { return host_; }
  // Absent when the URL names none or names the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  // Starts with "/".
  const std::string& path() const { return path_; }
  // Without the "?"; absent when the URL has none.
  const std::optional<std::string>& query() const { return query_; }
  // Without the "#"; absent when the URL has none.
  const std::optional<std::string>& fragment() const { return fragment_; }

 private:
  Url() = default;
  static Result<Url> from_handle(Curl_URL* handle);
  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace tarvo
