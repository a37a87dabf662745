#pragma once

#include "core/result.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

namespace http_detail {
class Transfer;
}

// A response header as it came: the name as sent, the value without the blanks after the colon
// and without the line end (trailing blanks stay).
struct HeaderLine {
  std::string name;
  std::string value;
};

// Every body is capped: a longer one fails to read.
inline constexpr std::size_t kMaxBodyBytes = 2 * 1024 * 1024;

// A response whose head has arrived. Its body keeps arriving in the background, up to the cap;
// dropping the response before the body is complete aborts the transfer and its connection.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  const std::vector<HeaderLine>& headers() const;
  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;

  // The whole body; waits until it is complete. Failures are HTTP errors of kind Body or Timeout.
  asio::awaitable<Result<std::string>> body();
  // The body decoded as text in UTF-8 (decode_body_text with this response's Content-Type).
  asio::awaitable<Result<std::string>> text();

 private:
  friend class HttpClient;
  explicit HttpResponse(std::shared_ptr<http_detail::Transfer> transfer);
  std::shared_ptr<http_detail::Transfer> transfer_;
};

// Fails unless a header value is text: visible ASCII, spaces and tabs only.
Status check_header_text(std::string_view value);

}  // namespace tarvo
