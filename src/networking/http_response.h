#pragma once

#include "core/result.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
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
inline constexpr std::size_t kMaxBodyBytes = std::size_t{2} * 1024 * 1024;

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
  // The body's length when the response announces it exactly: a decimal Content-Length and no
  // Transfer-Encoding. Bodies are never decoded, so it counts the bytes that arrive.
  std::optional<std::uint64_t> exact_length() const;

  // The whole body; waits until it is complete. Failures are HTTP errors of kind Body or Timeout.
  asio::awaitable<Result<std::string>> body();
  // The body decoded as text in UTF-8 (decode_body_text with this response's Content-Type).
  asio::awaitable<Result<std::string>> text();
  // For a streamed body: the bytes that arrived since the last call (waits for some), nullopt
  // once the body has ended. Bytes that came before a failure are handed out before it.
  // Cancelling the wait leaves the transfer running and loses no bytes, so it can race a timer.
  asio::awaitable<Result<std::optional<std::string>>> next_chunk();

 private:
  friend class HttpClient;
  explicit HttpResponse(std::shared_ptr<http_detail::Transfer> transfer);
  std::shared_ptr<http_detail::Transfer> transfer_;
};

// Fails unless a header value is text: visible ASCII, spaces and tabs only.
Status check_header_text(std::string_view value);

}  // namespace tarvo
