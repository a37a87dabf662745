#pragma once

// One request in flight: its curl easy handle, what it sends, and what has come back. curl's
// callbacks and the idle timer run on the owning multi's strand; the awaiting coroutine reads the
// state under the mutex after it has been woken.

#include "core/async_wait.h"
#include "core/result.h"
#include "networking/http_error.h"
#include "networking/http_request.h"
#include "networking/http_response.h"

#include <asio/steady_timer.hpp>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::http_detail {

class CurlMulti;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(std::shared_ptr<CurlMulti> multi, CURL* easy, HttpRequest request,
           std::chrono::milliseconds read_timeout, bool follows_redirects);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() const { return easy_; }
  const std::shared_ptr<CurlMulti>& multi() const { return multi_; }
  // Keeps a list alive as long as the easy handle may read it.
  void keep(CurlList list) { lists_.push_back(std::move(list)); }
  // The request body, for CURLOPT_POSTFIELDS.
  std::string_view body_bytes() const;

  // Awaiting side. Each returns at once when the state already allows.
  void wait_for_head(core_detail::WakerPtr waker);
  void wait_for_end(core_detail::WakerPtr waker);
  // Streamed bodies: returns at once when bytes are waiting or the transfer has ended.
  void wait_for_chunk(core_detail::WakerPtr waker);
  // After the head wait: the head, or the error that came instead of it.
  Status head_result() const;
  bool ended() const;
  // Fixed once the head has arrived.
  int status() const { return status_; }
  const std::vector<HeaderLine>& headers() const { return headers_; }
  // After the end wait.
  Result<std::string> body_result() const;
  // After a chunk wait: the waiting bytes (empty when there are none yet), or nullopt at the end.
  // Lets a held-back server go on.
  Result<std::optional<std::string>> take_chunk();

  // Strand side.
  void on_started();
  void on_finished(CURLcode code);
  // Ends the transfer before curl has: a refused start, the idle limit, or an abandoned request.
  void on_stopped(AppError error);
  void abandon_on_strand();
  void resume_on_strand();

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
  static int on_prereq(void* self, char*, char*, int, int);
  void deliver_head(int status);
  void arm_idle_timer();
  void end(std::optional<AppError> error);
  AppError failure_text(HttpFailure failure, std::string cause) const;
  AppError classify(CURLcode code) const;

  std::shared_ptr<CurlMulti> multi_;
  CURL* easy_;
  HttpRequest request_;
  std::vector<CurlList> lists_;
  std::chrono::milliseconds read_timeout_;
  bool follows_redirects_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // Strand only.
  asio::steady_timer idle_timer_;
  std::chrono::steady_clock::time_point last_read_;
  bool running_ = false;
  bool head_sent_ = false;
  bool connected_ = false;
  bool redirected_ = false;
  bool over_cap_ = false;
  const bool streamed_;
  std::vector<HeaderLine> pending_headers_;

  mutable std::mutex mutex_;
  core_detail::WakerPtr waker_;
  bool head_ready_ = false;
  bool ended_ = false;
  int status_ = 0;
  std::vector<HeaderLine> headers_;
  std::optional<AppError> failure_;
  std::string body_;
  // A streamed body's server is held back (curl paused) until the reader takes the bytes.
  bool paused_ = false;
};

// Stops a transfer that its consumer gave up on (cancelled, or its response dropped); nothing more
// is sent on its connection.
void abandon(const std::shared_ptr<Transfer>& transfer);

}  // namespace tarvo::http_detail
