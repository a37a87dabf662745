/*
 * Downloads a release's signature and file, then hands both to a blocking task that writes the
 * staged update. A one-byte probe decides how the file is fetched: in resumable ranges when the
 * server supports them and gives a strong entity tag, or otherwise as a whole. Ranged bytes
 * collect in the service's ResumeCache, so a later attempt at the same file can go on from them.
 * The service's download lock covers everything from the first request to the end of the staging,
 * which also protects that cache.
 */
#include "update/download.h"

#include "core/blocking.h"
#include "networking/http_error.h"
#include "networking/http_response.h"
#include "update/download_error.h"
#include "update/transfer.h"
#include "update/update_file.h"

#include <asio/this_coro.hpp>

#include <new>

namespace tarvo::update {
namespace {

// What the probe learned about the file. Size and tag together decide whether a later range
// belongs to the same content.
struct Resumable {
  std::uint64_t total = 0;
  std::string etag;
};

// Redirects and other answers below 400 are not errors here; the callers judge them by the exact
// status they need.
bool is_error_status(int status) { return status >= 400 && status <= 599; }

// A strong entity tag: quoted, so neither weak (W/"…") nor followed by blanks, and header text
// that can go back into If-Range as it came.
bool is_strong_etag(std::string_view etag) {
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one.
  return etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' &&
         check_header_text(etag).ok();
}

// Sends one download request. The probe passes just a range, a continuation passes both headers
// and a whole download passes neither.
asio::awaitable<Result<HttpResponse>> request_file(const HttpClient& client, const std::string& url,
                                                   const TransferSettings& settings,
                                                   std::optional<std::string> if_range,
                                                   std::optional<std::string> range) {
  Result<HttpRequest> request = build_download_request(url, settings);
  if (!request) co_return std::move(request).error();
  // With If-Range the server honours the range only while the tag still matches; otherwise it
  // sends the full file with 200, which continues() turns down.
  if (if_range) request->headers.push_back(HttpHeader{"If-Range", std::move(*if_range)});
  if (range) request->headers.push_back(HttpHeader{"Range", std::move(*range)});
  Result<HttpResponse> response = co_await client.send(std::move(request).value());
  co_return response;
}

// Writes eight bytes, lowest first, whatever the machine's byte order: 258 becomes 2, 1 and six
// zeros.
std::string le64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Ties held bytes to one signature, size, tag and address; a change in one of them gives another
// key, and the cache is then not reused.
std::optional<Sha256> resume_key(const Signature& signature, const Resumable& file,
                                 const std::string& url) {
  const std::string_view sig(reinterpret_cast<const char*>(signature.data()), signature.size());
  return sha256({sig, le64(file.total), file.etag, url});
}

// A range answer that continues the held bytes of the same entity.
bool continues(const HttpResponse& response, std::uint64_t held, const Resumable& file) {
  // Offsets count bytes of the plain file, so an encoded body could not be joined to the bytes
  // already held.
  if (response.status() != 206 || !is_identity_encoding(response.header("Content-Encoding")))
    return false;
  const std::optional<ContentRange> range = parse_content_range(response.header("Content-Range"));
  // The answer must run from the held position to the end. With 1000 of 5000 bytes held, it has to
  // be bytes 1000-4999/5000, parsed as start 1000, exclusive end 5000 and total 5000.
  if (!range || range->start != held || range->end_exclusive != file.total ||
      range->total != file.total)
    return false;
  const std::optional<std::string_view> etag = response.header("ETag");
  return etag && *etag == file.etag;
}

struct RangedOutcome {
  // The whole file, or the error that ended the phase; neither when the server refused to go
  // on with the same entity.
  std::optional<std::string> bytes;
  std::optional<AppError> error;
};

asio::awaitable<RangedOutcome> fetch_ranges(const HttpClient& client, const std::string& url,
                                            const Signature& signature, const Resumable& file,
                                            ResumeCache& cache, const ProgressCallback& progress,
                                            const TransferSettings& settings) {
  RangedOutcome outcome;
  // Checked before the reservation below, because the total is a number the server supplied.
  if (file.total > kMaxUpdateFile) {
    outcome.error = download_error(DownloadError::ResponseTooLarge);
    co_return outcome;
  }
  const std::optional<Sha256> key = resume_key(signature, file, url);
  // A key that could not be computed does not match either, so the download then starts from an
  // empty cache.
  if (!key || cache.key != key) {
    cache.clear();
    cache.key = key;
  }
  try {
    // Reserves the full size once, so the buffer need not be moved while it grows, and a lack of
    // memory shows before the transfer starts.
    cache.data.reserve(static_cast<std::size_t>(file.total));
  } catch (const std::bad_alloc& e) {
    outcome.error = AppError::message(e.what()).context("无法为更新下载分配内存");
    co_return outcome;
  }
  ProgressTicker ticker(co_await asio::this_coro::executor, settings.progress_tick, file.total,
                        progress, cache.data.size());
  // Reports the bytes already held, so a resumed download does not appear to begin at zero.
  ticker.report(cache.data.size());
  RetrySchedule schedule(settings.retry_waits);
  // A cache that is already complete skips the loop without a request. Inside it the total is at
  // least 1, so total - 1 cannot wrap around.
  while (cache.data.size() < file.total) {
    const std::uint64_t held = cache.data.size();
    // The end of a Range header is inclusive, hence the minus one: 1000 held of 5000 asks for
    // bytes=1000-4999.
    std::string range = "bytes=" + std::to_string(held) + "-" + std::to_string(file.total - 1);
    std::optional<std::string> if_range = file.etag;
    std::optional<std::string> range_header = std::move(range);
    std::optional<AppError> failure;
    Result<HttpResponse> answer =
        co_await request_file(client, url, settings, std::move(if_range), std::move(range_header));
    if (!answer) {
      failure = std::move(answer).error();
    } else if (is_error_status(answer->status()) && answer->status() != 416) {
      failure = http_status_error(answer->status());
    } else if (!continues(*answer, held, file)) {
      // Reached by a 416, a 200 or a range of another entity. The held bytes cannot be continued,
      // and an outcome with neither field set sends fetch_file() on to the whole download.
      cache.clear();
      co_return outcome;
    } else {
      // The body goes straight into the cache, so what arrived before a broken connection counts
      // as held in the next round.
      Status streamed = co_await stream_body_with_progress(
          *answer, cache.data, static_cast<std::size_t>(file.total), &ticker, file.total);
      if (!streamed) {
        if (download_error_of(streamed.error()) == DownloadError::ResponseTooLarge) {
          // More bytes than the probe announced mean the pieces do not fit together, so this is
          // handled like a refused range and not retried.
          cache.clear();
          co_return outcome;
        }
        failure = std::move(streamed).error();
      } else if (cache.data.size() < file.total) {
        // A body that ended early without an error is still a failure; a retry asks for the
        // remainder.
        failure = download_error(DownloadError::Truncated);
      }
    }
    if (!failure) continue;
    const bool again = co_await is_retryable_download_error(*failure, schedule);
    if (!again) {
      // The held bytes stay for a later download of the same file.
      outcome.error = std::move(failure);
      co_return outcome;
    }
  }
  ticker.report(file.total);
  // The bytes are moved out before the cache is cleared. The other way round would return an empty
  // file.
  outcome.bytes.emplace(std::move(cache.data));
  cache.clear();
  co_return outcome;
}

asio::awaitable<Result<std::string>> fetch_whole(const HttpClient& client, const std::string& url,
                                                 std::optional<HttpResponse> held,
                                                 const ProgressCallback& progress,
                                                 const TransferSettings& settings) {
  RetrySchedule schedule(settings.retry_waits);
  for (;;) {
    // Uses the answer left from the probe in the first round and empties the slot, so a retry
    // sends a new request.
    std::optional<HttpResponse> response = std::exchange(held, std::nullopt);
    std::optional<AppError> failure;
    if (!response) {
      std::optional<std::string> no_if_range;
      std::optional<std::string> no_range;
      Result<HttpResponse> answer =
          co_await request_file(client, url, settings, std::move(no_if_range), std::move(no_range));
      if (answer)
        response.emplace(std::move(answer).value());
      else
        failure = std::move(answer).error();
    }
    if (response) {
      if (is_error_status(response->status())) {
        failure = http_status_error(response->status());
      } else if (response->status() != 200 ||
                 !is_identity_encoding(response->header("Content-Encoding"))) {
        // Ends without a retry: an answer that is neither an error status nor a plain 200 does not
        // carry the file in usable form.
        co_return AppError::message(kInvalidFileResponse);
      } else {
        Result<std::string> body = co_await read_limited_body(*response, kMaxUpdateFile, &progress,
                                                              settings.progress_tick);
        if (body) co_return body;
        failure = std::move(body).error();
      }
    }
    // Every way here has set it: an answer that failed, an error status or a body that failed.
    // NOLINTBEGIN(bugprone-unchecked-optional-access)
    const bool again = co_await is_retryable_download_error(*failure, schedule);
    if (!again) co_return std::move(*failure);
    // NOLINTEND(bugprone-unchecked-optional-access)
  }
}

// The executable's bytes exactly as they came, or the error under kFileUnavailable.
asio::awaitable<Result<std::string>> fetch_file(const HttpClient& client, const std::string& url,
                                                const Signature& signature, ResumeCache& cache,
                                                const ProgressCallback& progress,
                                                const TransferSettings& settings) {
  std::optional<Resumable> resumable;
  std::optional<HttpResponse> whole;
  RetrySchedule schedule(settings.retry_waits);
  for (;;) {
    std::optional<AppError> failure;
    std::optional<std::string> no_if_range;
    // Asks for one byte. A server that supports ranges answers 206 with something like bytes
    // 0-0/5000, which gives the full size as well.
    std::optional<std::string> first_byte = "bytes=0-0";
    Result<HttpResponse> probe =
        co_await request_file(client, url, settings, std::move(no_if_range), std::move(first_byte));
    if (!probe) {
      failure = std::move(probe).error();
    } else if (is_error_status(probe->status()) && probe->status() != 416) {
      // A 416 is left out of the errors: it says that the range was refused, not that the file is
      // missing, so the whole download is tried next.
      failure = http_status_error(probe->status());
    } else {
      const std::optional<ContentRange> range = parse_content_range(probe->header("Content-Range"));
      const std::optional<std::string_view> etag = probe->header("ETag");
      if (probe->status() == 206 && is_identity_encoding(probe->header("Content-Encoding")) &&
          range && range->start == 0 && range->end_exclusive == 1 && etag &&
          is_strong_etag(*etag)) {
        // Without a strong tag a 206 is not used, because later ranges could not be matched to the
        // same content.
        resumable = Resumable{range->total, std::string(*etag)};
      } else if (probe->status() == 200) {
        // The server ignored the range and is already sending the whole file, so this answer is
        // kept and no second request is needed.
        whole.emplace(std::move(probe).value());
      }
      break;
    }
    const bool again = co_await is_retryable_download_error(*failure, schedule);
    if (!again) co_return std::move(*failure).context(kFileUnavailable);
  }
  if (resumable) {
    RangedOutcome ranged =
        co_await fetch_ranges(client, url, signature, *resumable, cache, progress, settings);
    // Three ways on: the finished bytes, a final error, or neither, in which case the whole file
    // is fetched below.
    if (ranged.bytes) co_return std::move(*ranged.bytes);
    if (ranged.error) co_return std::move(*ranged.error).context(kFileUnavailable);
  }
  // The whole download does not use the cache, so bytes of an earlier attempt are dropped before
  // another full copy is read.
  cache.clear();
  Result<std::string> bytes =
      co_await fetch_whole(client, url, std::move(whole), progress, settings);
  if (!bytes) co_return std::move(bytes).error().context(kFileUnavailable);
  co_return bytes;
}

}  // namespace

// Takes its arguments by value because a coroutine outlives the call expression that started it.
// The helpers above may take references, since this frame stays alive while it awaits them.
asio::awaitable<Result<StagedUpdate>> download_update(AvailableUpdate release,
                                                      std::shared_ptr<UpdateController> controller,
                                                      std::shared_ptr<UpdateService> service) {
  // Does not wait: a second download started meanwhile returns at once with kDownloadRunning. The
  // early returns below release the lock through the guard.
  std::optional<AsyncMutex::Guard> lock = service->download_lock.try_lock();
  if (!lock) co_return AppError::message(kDownloadRunning);
  const UpdateEnv& env = service->env();
  if (!env.public_key) co_return AppError::message(kNoPublicKey);
  const HttpClient& client = service->client();

  // Fetched before the file, because the signature is part of the key that finds resumable bytes.
  Result<std::string> signature_bytes = co_await fetch_bytes(
      client, release.signature_url, "application/octet-stream", kSignatureLength, env.transfer);
  if (!signature_bytes) co_return std::move(signature_bytes).error().context(kSignatureUnavailable);
  const std::optional<Signature> signature = signature_from_bytes(*signature_bytes);
  if (!signature) co_return AppError::message(kBadSignatureLength);

  ProgressCallback progress = [controller](const TransferProgress& p) {
    controller->publish_download_progress(p);
  };
  Result<std::string> file = co_await fetch_file(client, release.file_url, *signature,
                                                 service->resume_cache, progress, env.transfer);
  if (!file) co_return std::move(file).error();

  // Published before the blocking step, so the window shows the verification while that step runs.
  controller->set_kind(UpdateStatusKind::Verifying);
  // The task owns its data and refers to nothing in this frame. The guard moves in too, so the
  // download lock is held until the file has been written. It is mutable because the guard is
  // moved on from inside.
  auto stage = [bytes = std::move(file).value(), signature = *signature, key = *env.public_key,
                exe = env.exe_path, guard = std::move(*lock)]() mutable {
    return write_update_file(bytes, signature, key, exe, std::move(guard));
  };
  Result<Result<StagedUpdate>, JoinError> staged =
      co_await run_blocking(service->blocking(), std::move(stage));
  // There are two layers of result: the outer one fails when the task itself stopped, the inner
  // one is what write_update_file() returned.
  if (!staged) co_return join_error_with_context(staged.error(), "准备更新的任务意外停止");
  co_return std::move(staged).value();
}

}  // namespace tarvo::update
