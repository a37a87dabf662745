#include "networking/http_response.h"

#include "networking/http_charset.h"
#include "networking/http_transfer.h"
#include "networking/unicode_text.h"

namespace tarvo {

HttpResponse::HttpResponse(std::shared_ptr<http_detail::Transfer> transfer)
    : transfer_(std::move(transfer)) {}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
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

asio::awaitable<Result<std::string>> HttpResponse::body() {
  std::shared_ptr<http_detail::Transfer> transfer = transfer_;
  try {
    co_await core_detail::wait_for_wake(
        [&transfer](core_detail::WakerPtr waker) { transfer->wait_for_end(std::move(waker)); });
  } catch (...) {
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
