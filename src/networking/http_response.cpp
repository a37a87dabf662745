/*
 * Gives the consumer's view of a transfer: status and headers are read straight from the shared
 * Transfer, while the body coroutines sleep on a waker until it has something to hand over.
 * Dropping or overwriting a response whose transfer has not ended abandons that transfer. The
 * accessors need a response that has not been moved from.
 */
#include "networking/http_response.h"

#include "networking/http_charset.h"
#include "networking/http_transfer.h"
#include "networking/unicode_text.h"

namespace tarvo {

HttpResponse::HttpResponse(std::shared_ptr<http_detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  // Without this check, self-assignment would abandon the transfer it is meant to keep.
  if (this != &other) {
    if (transfer_ && !transfer_->ended()) http_detail::abandon(transfer_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

HttpResponse::~HttpResponse() {
  if (transfer_ && !transfer_->ended()) http_detail::abandon(transfer_);
}

int HttpResponse::status() const { return transfer_->status(); }

const std::vector<HeaderLine>& HttpResponse::headers() const { return transfer_->headers(); }

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& h : transfer_->headers())
    if (unicode_text::equals_ignoring_ascii_case(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

// Nineteen digits at most keep the sum from overflowing: 9999999999999999999 still fits in 64
// bits. "42 " loses its blank and gives 4, then 42; "+5" gives nullopt.
std::optional<std::uint64_t> HttpResponse::exact_length() const {
  if (header("Transfer-Encoding")) return std::nullopt;
  auto length = header("Content-Length");
  if (!length) return std::nullopt;
  std::string_view digits = *length;
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
    digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

asio::awaitable<Result<std::optional<std::string>>> HttpResponse::next_chunk() {
  // This copy keeps the transfer alive even if the response is moved from during the wait.
  std::shared_ptr<http_detail::Transfer> transfer = transfer_;
  for (;;) {
    co_await core_detail::wait_for_wake(
        [&transfer](core_detail::WakerPtr waker) { transfer->wait_for_chunk(std::move(waker)); });
    Result<std::optional<std::string>> chunk = transfer->take_chunk();
    if (!chunk) co_return chunk;
    const std::optional<std::string>& data = chunk.value();
    // An empty string means no bytes yet, so wait again; nullopt is the end.
    if (!data || !data->empty()) co_return chunk;
  }
}

asio::awaitable<Result<std::string>> HttpResponse::body() {
  std::shared_ptr<http_detail::Transfer> transfer = transfer_;
  try {
    co_await core_detail::wait_for_wake(
        [&transfer](core_detail::WakerPtr waker) { transfer->wait_for_end(std::move(waker)); });
  } catch (...) {
    // A cancelled wait arrives here as an exception and, unlike in next_chunk, gives up the whole
    // transfer.
    http_detail::abandon(transfer);
    throw;
  }
  co_return transfer->body_result();
}

asio::awaitable<Result<std::string>> HttpResponse::text() {
  Result<std::string> bytes = co_await body();
  if (!bytes) co_return std::move(bytes).error();
  co_return decode_body_text(*bytes, header("Content-Type").value_or(""));
}

Status check_header_text(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E))
      return AppError::message("header value is not visible ASCII text");
  }
  return {};
}

}  // namespace tarvo
