#include "networking/http_url.h"

#include "core/hex.h"

#include <curl/curl.h>

#include <memory>

namespace tarvo {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

AppError url_error(CURLUcode rc) { return AppError::message(curl_url_strerror(rc)); }

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme a text starts with, lower-cased; empty when it has none (a relative reference).
std::string leading_scheme(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alpha || (i > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'))) {
      ++i;
      continue;
    }
    break;
  }
  if (i == 0 || i >= text.size() || text[i] != ':') return {};
  std::string scheme(text.substr(0, i));
  for (char& c : scheme) c = ascii_lower(c);
  return scheme;
}

// The browser's clean-up of an address, done before anything is read from it (the scheme
// included): leading and trailing C0 controls and spaces go, and so do tabs and line breaks.
std::string clean(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

// A cleaned address with the backslashes of a special scheme's path as slashes and the bytes
// that no URL component may hold as they are percent-encoded.
std::string prepare(std::string_view text, bool special) {
  std::string out;
  out.reserve(text.size());
  bool before_query = true;
  for (char ch : text) {
    if (ch == '?' || ch == '#') before_query = false;
    if (ch == '\\' && special && before_query) ch = '/';
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
      out += '%';
      out += hex::kUpperDigits[c >> 4];
      out += hex::kUpperDigits[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Fetches one part; nullopt when the URL lacks it.
Result<std::optional<std::string>> get_part(CURLU* u, CURLUPart part) {
  CurlText value;
  const CURLUcode rc = curl_url_get(u, part, &value.text, 0);
  if (rc == CURLUE_OK) return std::optional<std::string>(value.text);
  if (rc == CURLUE_NO_USER || rc == CURLUE_NO_PASSWORD || rc == CURLUE_NO_HOST ||
      rc == CURLUE_NO_PORT || rc == CURLUE_NO_QUERY || rc == CURLUE_NO_FRAGMENT)
    return std::optional<std::string>();
  return url_error(rc);
}

bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (!is_digit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// A host whose last label is a number must be an IPv4 address; curl has already rewritten the
// valid number forms as dotted decimal, so anything else ending in a number is invalid.
Result<std::string> normalise_host(std::string host) {
  for (char& c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) return AppError::message("invalid host name");
    c = ascii_lower(c);
  }
  if (host.empty() || host.front() == '[') return host;
  std::string_view labels = host;
  if (labels.size() > 1 && labels.back() == '.') labels.remove_suffix(1);
  const std::string_view last = labels.substr(labels.rfind('.') + 1);
  bool number = !last.empty();
  if (last.size() >= 2 && last[0] == '0' && last[1] == 'x') {
    for (char c : last.substr(2)) number = number && hex::digit_value(c) >= 0;
  } else {
    for (char c : last) number = number && is_digit(c);
  }
  if (!number) return host;
  if (!is_dotted_quad(labels)) return AppError::message("invalid IPv4 address");
  return std::string(labels);
}

// Reads an address or a reference into a handle. A browser keeps an empty fragment ("http://h/#")
// and writes it back with its "#"; curl writes it too but drops it when it reads one, so it is
// set again.
CURLUcode set_address(CURLU* u, const std::string& text) {
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  const std::size_t hash = text.find('#');
  if (rc == CURLUE_OK && hash != std::string::npos && hash + 1 == text.size()) {
    rc = curl_url_set(u, CURLUPART_FRAGMENT, "", 0);
  }
  return rc;
}

Result<UrlHandle> handle_for(const std::string& href) {
  UrlHandle u(curl_url());
  if (!u) return AppError::message("out of memory");
  const CURLUcode rc = set_address(u.get(), href);
  if (rc != CURLUE_OK) return url_error(rc);
  return u;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  const std::string cleaned = clean(text);
  const std::string prepared = prepare(cleaned, is_special_scheme(leading_scheme(cleaned)));
  auto u = handle_for(prepared);
  if (!u) return std::move(u).error();
  return from_handle(u->get());
}

Result<Url> Url::join(std::string_view reference) const {
  const std::string cleaned = clean(reference);
  // A reference with a scheme is an address of its own. Set on this URL, one whose scheme is
  // longer than curl reads would be taken for a path; read alone it fails as it does in parse.
  if (!leading_scheme(cleaned).empty()) return parse(cleaned);
  const std::string prepared = prepare(cleaned, is_special_scheme(scheme_));
  auto u = handle_for(href_);
  if (!u) return std::move(u).error();
  // curl drops the base's query for "" and "#…"; a browser keeps it.
  CURLUcode rc;
  if (prepared.empty()) {
    rc = curl_url_set(u->get(), CURLUPART_FRAGMENT, nullptr, 0);
  } else if (prepared.front() == '#') {
    rc = curl_url_set(u->get(), CURLUPART_FRAGMENT, prepared.c_str() + 1, 0);
  } else {
    rc = set_address(u->get(), prepared);
  }
  if (rc != CURLUE_OK) return url_error(rc);
  return from_handle(u->get());
}

Result<Url> Url::from_handle(CURLU* u) {
  Url url;
  auto scheme = get_part(u, CURLUPART_SCHEME);
  if (!scheme) return std::move(scheme).error();
  url.scheme_ = scheme->value_or("");
  for (char& c : url.scheme_) c = ascii_lower(c);

  auto host = get_part(u, CURLUPART_HOST);
  if (!host) return std::move(host).error();
  std::optional<std::string>& host_text = host.value();
  if (host_text) {
    auto normalised = normalise_host(std::move(*host_text));
    if (!normalised) return std::move(normalised).error();
    url.host_ = std::move(*normalised);
    const CURLUcode rc = curl_url_set(u, CURLUPART_HOST, url.host_.c_str(), 0);
    if (rc != CURLUE_OK) return url_error(rc);
  }

  auto port = get_part(u, CURLUPART_PORT);
  if (!port) return std::move(port).error();
  const std::optional<std::string>& port_text = port.value();
  if (port_text) {
    const auto number = static_cast<std::uint16_t>(std::stoul(*port_text));
    if (number == default_port(url.scheme_)) {
      const CURLUcode rc = curl_url_set(u, CURLUPART_PORT, nullptr, 0);
      if (rc != CURLUE_OK) return url_error(rc);
    } else {
      url.port_ = number;
    }
  }

  auto user = get_part(u, CURLUPART_USER);
  if (!user) return std::move(user).error();
  url.username_ = user->value_or("");
  auto password = get_part(u, CURLUPART_PASSWORD);
  if (!password) return std::move(password).error();
  url.password_ = password->value_or("");
  auto path = get_part(u, CURLUPART_PATH);
  if (!path) return std::move(path).error();
  url.path_ = path->value_or("/");
  auto query = get_part(u, CURLUPART_QUERY);
  if (!query) return std::move(query).error();
  // curl writes no "?" for an empty query, so the address sent has none: nor has the URL.
  std::optional<std::string>& query_text = query.value();
  if (query_text && query_text->empty()) query_text.reset();
  url.query_ = std::move(query_text);
  auto fragment = get_part(u, CURLUPART_FRAGMENT);
  if (!fragment) return std::move(fragment).error();
  url.fragment_ = std::move(*fragment);

  auto href = get_part(u, CURLUPART_URL);
  if (!href) return std::move(href).error();
  url.href_ = href->value_or("");
  return url;
}

}  // namespace tarvo
