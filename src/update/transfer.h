#pragma once

// What the release query and the update download share: small fetches with retries, one retry
// schedule, bodies read under a size limit with progress, and the headers that decide whether
// a transfer can be resumed.

#include "core/result.h"
#include "core/timers.h"
#include "networking/http_client.h"

#include <asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::update {

struct TransferProgress {
  // Present only when the size is known exactly.
  std::optional<std::uint64_t> total;
  // Bytes per second over the last tick; absent in the first and the last report.
  std::optional<std::uint64_t> speed;
  // Including bytes held from an earlier attempt.
  std::uint64_t downloaded = 0;

  bool operator==(const TransferProgress&) const = default;
};

using ProgressCallback = std::function<void(const TransferProgress&)>;

struct TransferSettings {
  // Per request, body included: the feed and the signature, and every request for the file.
  std::chrono::milliseconds small_timeout{15000};
  std::chrono::milliseconds file_timeout{600000};
  std::array<std::chrono::milliseconds, 3> retry_waits{std::chrono::milliseconds(500),
                                                       std::chrono::milliseconds(1000),
                                                       std::chrono::milliseconds(2000)};
  std::chrono::milliseconds progress_tick{200};
};

// Up to three retries per operation, never reset within it.
class RetrySchedule {
 public:
  explicit RetrySchedule(const std::array<std::chrono::milliseconds, 3>& waits) : waits_(waits) {}
  // The wait before the next retry, counting it; nullopt once all are used.
  std::optional<std::chrono::milliseconds> take();

 private:
  std::array<std::chrono::milliseconds, 3> waits_;
  std::size_t used_ = 0;
};

// Whether a failed attempt may be repeated at all: a Truncated body; HTTP 408, 429 and 5xx;
// time-outs, connect and TLS failures, failed sends and body reads. Not: other statuses, scheme
// and redirect refusals, request building, other DownloadErrors, plain and file errors.
bool is_retryable_error(const AppError& error);
// Yes only for a retryable error while the schedule has a retry left, after waiting for it.
asio::awaitable<bool> is_retryable_download_error(const AppError& error, RetrySchedule& schedule);

// GET with this Accept, read whole under `limit`, with a fresh schedule of retries.
asio::awaitable<Result<std::string>> fetch_bytes(const HttpClient& client, const std::string& url,
                                                 std::string accept, std::size_t limit,
                                                 const TransferSettings& settings);

// A GET of the update file: octet-stream, identity encoding, the file time-out, a streamed body.
Result<HttpRequest> build_download_request(const std::string& url,
                                           const TransferSettings& settings);

// No Content-Encoding, or exactly "identity" in any letter case.
bool is_identity_encoding(std::optional<std::string_view> content_encoding);

struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end_exclusive = 0;
  std::uint64_t total = 0;

  bool operator==(const ContentRange&) const = default;
};

// "bytes START-END/TOTAL" (unit in any case, numbers may carry a "+"), start <= end < total.
std::optional<ContentRange> parse_content_range(std::optional<std::string_view> value);

// Bytes per second from a count over a time, saturated into the u64 range.
std::uint64_t bytes_per_second(double bytes, double seconds);

// Reports progress on a fixed period while bodies are read, across several of them.
class ProgressTicker {
 public:
  ProgressTicker(const asio::any_io_executor& executor, std::chrono::milliseconds period,
                 std::optional<std::uint64_t> total, ProgressCallback callback,
                 std::uint64_t downloaded);

  asio::awaitable<void> tick() { return ticker_.tick(); }
  // A tick's report: the speed since the previous tick (or the start).
  void on_tick(std::uint64_t downloaded);
  // A report without a speed.
  void report(std::uint64_t downloaded) const;

 private:
  Ticker ticker_;
  std::optional<std::uint64_t> total_;
  ProgressCallback callback_;
  std::chrono::steady_clock::time_point last_time_;
  std::uint64_t last_bytes_;
};

// Appends the response body to `buffer`, which never grows past `limit` (a chunk that would
// cross it fails with ResponseTooLarge). Bytes appended before a failure stay. A body read that
// fails before `announced_end` bytes are in the buffer is Truncated.
asio::awaitable<Status> stream_body_with_progress(HttpResponse& response, std::string& buffer,
                                                  std::size_t limit, ProgressTicker* ticker,
                                                  std::optional<std::uint64_t> announced_end);

// The whole body under `limit`: too long an exact length fails before a byte is read; a body
// shorter than its exact length is Truncated. With a callback: a first report, the ticks, a last.
asio::awaitable<Result<std::string>> read_limited_body(HttpResponse& response, std::size_t limit,
                                                       const ProgressCallback* progress,
                                                       std::chrono::milliseconds tick);

}  // namespace tarvo::update
