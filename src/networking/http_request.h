#pragma once

#include "core/secret_string.h"
#include "networking/http_url.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo {

enum class HttpMethod : std::uint8_t { Get, Post };

enum class HttpVersion : std::uint8_t {
  Negotiated,  // HTTP/1.1, or HTTP/2 where the TLS server offers it
  Http10,
};

struct HttpHeader {
  std::string name;
  std::string value;
};

// Bytes sent as they are; a SecretString body is read in place and wiped once the transfer ends.
using HttpBody = std::variant<std::monostate, std::string, SecretString>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  Url url;
  // Sent in this order after the client's own Host, User-Agent and Accept lines. A User-Agent or
  // Accept here replaces the client's. No Content-Type is sent unless given here.
  std::vector<HttpHeader> headers = {};
  HttpBody body = {};
  HttpVersion version = HttpVersion::Negotiated;
  // Opens a new connection and closes it afterwards: nothing pooled is reused, so no request is
  // ever re-sent on a connection found dead.
  bool fresh_connection = false;
  // Limits the whole request, body included, on top of the client's own limits.
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
  // The body is read piece by piece with HttpResponse::next_chunk and is not capped; the server
  // is held back while the reader lags behind.
  bool streamed_body = false;
};

}  // namespace tarvo
