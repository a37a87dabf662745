/*
 * Fetches HTTP bodies into memory under a size limit, with retries and optional progress.
 * fetch_bytes repeats fetch_once, which sends one GET and reads the answer through
 * read_limited_body; after a failure, the kind of error and the RetrySchedule decide whether to
 * wait and try again. stream_body_with_progress is the inner loop that appends chunks to the
 * caller's buffer, racing them against a ProgressTicker when there is one. The request builder and
 * the header parsers at namespace level supply what a file download in ranges needs.
 */
#include "update/transfer.h"

#include "networking/http_error.h"
#include "networking/http_status.h"
#include "update/download_error.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include <cmath>
#include <limits>
#include <variant>

namespace tarvo::update {
namespace {

// Folds ASCII letters only, independent of the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Accepts decimal digits with at most one leading '+'. Empty text, a lone "+", a sign such as '-',
// white space and overflow give nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With value 1844674407370955161 a digit
    // of 5 still fits and gives the maximum, while a 6 lowers the bound to 1844674407370955160 and
    // is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<HttpRequest> get_request(const std::string& url) {
  auto parsed = Url::parse(url);
  if (!parsed)
    return http_error(HttpFailure{HttpErrorKind::Other, false}, "builder error",
                      parsed.error().full_form());
  return HttpRequest{.url = std::move(parsed).value()};
}

// One attempt without retries. The reference parameters must outlive the coroutine; fetch_bytes
// awaits it at once, so they do.
asio::awaitable<Result<std::string>> fetch_once(const HttpClient& client, const std::string& url,
                                                const std::string& accept, std::size_t limit,
                                                const TransferSettings& settings) {
  Result<HttpRequest> request = get_request(url);
  if (!request) co_return std::move(request).error();
  request->headers.push_back(HttpHeader{"Accept", accept});
  request->timeout = settings.small_timeout;
  request->streamed_body = true;
  Result<HttpResponse> response = co_await client.send(std::move(request).value());
  if (!response) co_return std::move(response).error();
  const int status = response->status();
  // 4xx and 5xx become HTTP status errors, which is_retryable_error can judge by their number.
  // Other codes outside 2xx, such as 304, get a plain message below.
  if (status >= 400 && status <= 599) co_return http_status_error(status);
  if (status < 200 || status > 299)
    co_return AppError::message("服务器返回 HTTP " + status_text(status));
  Result<std::string> body =
      co_await read_limited_body(*response, limit, nullptr, settings.progress_tick);
  co_return body;
}

}  // namespace

std::optional<std::chrono::milliseconds> RetrySchedule::take() {
  // used_ counts the waits handed out; once it reaches the size of the list, later calls keep
  // returning nullopt.
  if (used_ >= waits_.size()) return std::nullopt;
  return waits_[used_++];
}

bool is_retryable_error(const AppError& error) {
  // The module's own errors are settled first. Of these only Truncated is worth another attempt; a
  // refused resume or an oversized body is final.
  if (auto download = download_error_of(error)) return *download == DownloadError::Truncated;
  auto failure = http_failure(error);
  if (!failure) return false;
  switch (failure->kind) {
    case HttpErrorKind::BadStatus:
      // Timeouts, rate limits and server errors may pass: 408, 429 and 503 are retried, 404 is
      // not.
      return failure->status == 408 || failure->status == 429 ||
             (failure->status >= 500 && failure->status <= 599);
    case HttpErrorKind::Connect:
    case HttpErrorKind::Tls:
    case HttpErrorKind::Certificate:
    case HttpErrorKind::Timeout:
    case HttpErrorKind::Request:
    case HttpErrorKind::Body: return true;
    case HttpErrorKind::Scheme:
    case HttpErrorKind::Redirect:
    case HttpErrorKind::Other: return false;
  }
  return false;
}

// Also performs the wait, so a true result means that the caller may try again at once. A final
// error returns before take() and uses up no wait. `error` and `schedule` are references and must
// stay alive during the sleep.
asio::awaitable<bool> is_retryable_download_error(const AppError& error, RetrySchedule& schedule) {
  if (!is_retryable_error(error)) co_return false;
  const std::optional<std::chrono::milliseconds> wait = schedule.take();
  if (!wait) co_return false;
  co_await sleep(*wait);
  co_return true;
}

// `accept` is taken by value so that a string built from a literal lives in this coroutine's frame
// across its suspensions. The other references must be kept alive by the caller.
asio::awaitable<Result<std::string>> fetch_bytes(const HttpClient& client, const std::string& url,
                                                 std::string accept, std::size_t limit,
                                                 const TransferSettings& settings) {
  // One schedule spans all attempts: two configured waits allow at most three requests, and an
  // empty list allows one.
  RetrySchedule schedule(settings.retry_waits);
  for (;;) {
    Result<std::string> attempt = co_await fetch_once(client, url, accept, limit, settings);
    if (attempt) co_return attempt;
    const bool again = co_await is_retryable_download_error(attempt.error(), schedule);
    if (!again) co_return attempt;
  }
}

Result<HttpRequest> build_download_request(const std::string& url,
                                           const TransferSettings& settings) {
  Result<HttpRequest> request = get_request(url);
  if (!request) return request;
  request->headers.push_back(HttpHeader{"Accept", "application/octet-stream"});
  // Asks for the file's bytes without compression, so that offsets, lengths and the signature
  // refer to the same bytes.
  request->headers.push_back(HttpHeader{"Accept-Encoding", "identity"});
  request->timeout = settings.file_timeout;
  request->streamed_body = true;
  return request;
}

bool is_identity_encoding(std::optional<std::string_view> content_encoding) {
  // A missing header means that no encoding was applied, so it counts as identity.
  return !content_encoding || equals_ignoring_case(*content_encoding, "identity");
}

std::optional<ContentRange> parse_content_range(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  // Lets through tab and printable ASCII only. Where char is signed, bytes from 0x80 up are
  // negative and fail the first comparison; where it is unsigned, they fail the second.
  for (char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  const std::size_t space = value->find(' ');
  if (space == std::string_view::npos || !equals_ignoring_case(value->substr(0, space), "bytes"))
    return std::nullopt;
  const std::string_view rest = value->substr(space + 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = rest.substr(0, slash);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = parse_u64(range.substr(0, dash));
  const auto end = parse_u64(range.substr(dash + 1));
  const auto total = parse_u64(rest.substr(slash + 1));
  if (!start || !end || !total || *start > *end || *end >= *total) return std::nullopt;
  // The header's last byte is inclusive, the stored end is exclusive: "bytes 0-99/500" gives {0,
  // 100, 500}. The + 1 cannot overflow, because the last byte was just checked to be below the
  // total.
  return ContentRange{*start, *end + 1, *total};
}

std::uint64_t bytes_per_second(double bytes, double seconds) {
  const double speed = bytes / seconds;
  // NaN and negative speeds give 0; converting NaN or anything out of range would be undefined.
  if (!(speed > 0)) return 0;
  // The constant is 2^64, the first double too large for the result. Infinity, from bytes received
  // in zero seconds, ends here as well.
  if (speed >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

// `downloaded` is the count already present at the start, so bytes from before this ticker do not
// inflate the first speed.
ProgressTicker::ProgressTicker(const asio::any_io_executor& executor,
                               std::chrono::milliseconds period, std::optional<std::uint64_t> total,
                               ProgressCallback callback, std::uint64_t downloaded)
    : ticker_(executor, period),
      total_(total),
      callback_(std::move(callback)),
      last_time_(std::chrono::steady_clock::now()),
      last_bytes_(downloaded) {}

// The speed covers only the time since the previous tick: 3,000,000 new bytes in 0.5 seconds are
// reported as 6,000,000 per second.
void ProgressTicker::on_tick(std::uint64_t downloaded) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last_time_).count();
  // Converted before subtracting: a count that went down then gives a negative number, and so
  // speed 0, where unsigned arithmetic would wrap to a huge one.
  const double bytes = static_cast<double>(downloaded) - static_cast<double>(last_bytes_);
  const std::uint64_t speed = bytes_per_second(bytes, seconds);
  last_time_ = now;
  last_bytes_ = downloaded;
  callback_(TransferProgress{total_, speed, downloaded});
}

// Sends a count without a speed and leaves the tick baseline alone, so the next on_tick still
// measures from the last one.
void ProgressTicker::report(std::uint64_t downloaded) const {
  callback_(TransferProgress{total_, std::nullopt, downloaded});
}

// Appends to `buffer` until the body ends, and leaves what has arrived there when it fails.
// `limit` and `announced_end` are measured against the whole buffer, including bytes it held on
// entry. A null `ticker` means no progress.
asio::awaitable<Status> stream_body_with_progress(HttpResponse& response, std::string& buffer,
                                                  std::size_t limit, ProgressTicker* ticker,
                                                  std::optional<std::uint64_t> announced_end) {
  using namespace asio::experimental::awaitable_operators;
  for (;;) {
    std::optional<Result<std::optional<std::string>>> chunk;
    if (ticker != nullptr) {
      asio::awaitable<Result<std::optional<std::string>>> next = response.next_chunk();
      asio::awaitable<void> tick = ticker->tick();
      // The operator cancels whichever side loses. After a tick the loop therefore starts a new
      // next_chunk(), which relies on a cancelled read losing no bytes.
      auto race = std::move(next) || std::move(tick);
      auto won = co_await std::move(race);
      if (won.index() == 1) {
        ticker->on_tick(buffer.size());
        continue;
      }
      chunk.emplace(std::move(std::get<0>(won)));
    } else {
      chunk.emplace(co_await response.next_chunk());
    }
    if (!*chunk) {
      AppError error = std::move(*chunk).error();
      // A body that breaks off before its announced end is reported as Truncated. Without an
      // announced end, or once it is reached, the client's own error is kept.
      auto failure = http_failure(error);
      if (failure && failure->kind == HttpErrorKind::Body && announced_end &&
          buffer.size() < *announced_end)
        co_return download_error(DownloadError::Truncated);
      co_return error;
    }
    const std::optional<std::string>& bytes = **chunk;
    // No chunk means the body ended normally. The length is not compared here; read_limited_body
    // does that afterwards.
    if (!bytes) co_return Status();
    // Subtracting avoids an overflowing sum but needs a buffer no larger than `limit` on entry;
    // the check keeps it so. With a limit of 100 and 90 bytes held, 10 more fit, while a chunk of
    // 11 fails and is not appended.
    if (limit - buffer.size() < bytes->size())
      co_return download_error(DownloadError::ResponseTooLarge);
    buffer.append(*bytes);
  }
}

asio::awaitable<Result<std::string>> read_limited_body(HttpResponse& response, std::size_t limit,
                                                       const ProgressCallback* progress,
                                                       std::chrono::milliseconds tick) {
  const std::optional<std::uint64_t> exact = response.exact_length();
  // Refuses an announced oversize before reading anything. A body without an exact length is
  // caught by the running check while it streams.
  if (exact && *exact > limit) co_return download_error(DownloadError::ResponseTooLarge);
  std::string buffer;
  std::optional<ProgressTicker> ticker;
  if (progress != nullptr) {
    ticker.emplace(co_await asio::this_coro::executor, tick, exact, *progress, 0);
    ticker->report(0);
  }
  Status streamed = co_await stream_body_with_progress(response, buffer, limit,
                                                       ticker ? &*ticker : nullptr, exact);
  if (!streamed) co_return std::move(streamed).error();
  // A stream can also end cleanly at the wrong length: 900 bytes where 1000 were announced is
  // Truncated, which fetch_bytes may retry.
  if (exact && buffer.size() != *exact) co_return download_error(DownloadError::Truncated);
  // The last chunks may arrive after the last tick, so the final count is reported separately, and
  // only on success.
  if (ticker) ticker->report(buffer.size());
  co_return buffer;
}

}  // namespace tarvo::update
