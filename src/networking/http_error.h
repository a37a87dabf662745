#pragma once

#include "core/app_error.h"

#include <cstdint>
#include <optional>

namespace tarvo {

// What went wrong with an HTTP request, for callers that branch on it.
enum class HttpErrorKind : std::uint8_t {
  Scheme = 1,   // refused before connecting: the URL's scheme is not allowed for this client
  Connect,      // no connection: refused, unreachable, name unresolved, proxy failed
  Tls,          // the TLS handshake failed
  Certificate,  // the server's certificate or name did not verify
  Timeout,      // a time limit expired: connect, read-idle or total
  Request,      // connected, but the request could not be sent or no valid response head came
  Body,         // the response body could not be read completely, or is over the size cap
  Redirect,     // too many redirects
  Other,        // anything else: an option curl refused, out of memory
  BadStatus,    // a response came, with a 4xx or 5xx status its caller refuses
};

struct HttpFailure {
  HttpErrorKind kind;
  // A connection to the server, TLS included, had been opened. A connect time-out is a
  // Timeout that is not connected.
  bool connected;
  // The response's status for kind BadStatus; 0 otherwise.
  int status = 0;
};

// The HTTP client's failure that `error` is, under any number of contexts.
std::optional<HttpFailure> http_failure(const AppError& error);

// An error of the HTTP client: `text` over `cause`. The texts never hold the request's URL.
AppError http_error(HttpFailure failure, std::string text, std::string cause);

// A response refused for its status (400-599), e.g. "HTTP status server error (503 Service
// Unavailable)".
AppError http_status_error(int status);

}  // namespace tarvo
