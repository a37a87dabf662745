/*
 * Turns curl's callbacks for one request into a head, a body and a final result that a coroutine
 * can wait for. On the strand, on_header collects lines until a final head is complete, on_write
 * gathers the body, and on_finished or on_stopped closes the transfer through end. Each wait
 * either wakes its caller at once or parks the waker in a single slot, which the strand side
 * empties when the state changes. A streamed body adds a loop: on_write pauses curl when the
 * buffer is full, and take_chunk empties it and posts the resume.
 */
#include "networking/http_transfer.h"

#include "networking/http_multi.h"
#include "networking/unicode_text.h"

#include <asio/post.hpp>

namespace tarvo::http_detail {
namespace {

bool has_header(const std::vector<HeaderLine>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (unicode_text::equals_ignoring_ascii_case(h.name, name)) return true;
  return false;
}

void erase_all(std::string& text, std::string_view part) {
  // An empty part is found at every position and erases nothing, so the loop would not end.
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
    text.erase(at, part.size());
}

// What a streamed body may hold unread before the server is held back.
constexpr std::size_t kStreamWindow = std::size_t{1024} * 1024;

}  // namespace

// The timer and the streamed flag are set from the members, since the parameters have been moved
// from by then. curl gets a raw pointer to this object and to its error buffer, so both must stay
// in place while the handle lives.
Transfer::Transfer(std::shared_ptr<CurlMulti> multi, CURL* easy, HttpRequest request,
                   std::chrono::milliseconds read_timeout, bool follows_redirects)
    : multi_(std::move(multi)),
      easy_(easy),
      request_(std::move(request)),
      read_timeout_(read_timeout),
      follows_redirects_(follows_redirects),
      idle_timer_(multi_->strand()),
      streamed_(request_.streamed_body) {
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::on_prereq);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
}

// Runs before the members are destroyed, so the lists, the body and the error buffer outlive the
// handle that may refer to them.
Transfer::~Transfer() { curl_easy_cleanup(easy_); }

// The view points into the stored request and is valid until end replaces the body.
std::string_view Transfer::body_bytes() const {
  if (const auto* text = std::get_if<std::string>(&request_.body)) return *text;
  if (const auto* secret = std::get_if<SecretString>(&request_.body)) return secret->view();
  return {};
}

void Transfer::wait_for_head(core_detail::WakerPtr waker) {
  std::unique_lock lock(mutex_);
  // An end counts too: a transfer that fails before its head would otherwise leave the waiter
  // asleep.
  if (head_ready_ || ended_) {
    // Unlocked first, so that whatever the wake runs can take the mutex itself.
    lock.unlock();
    waker->wake();
    return;
  }
  waker_ = std::move(waker);
}

void Transfer::wait_for_end(core_detail::WakerPtr waker) {
  std::unique_lock lock(mutex_);
  if (ended_) {
    lock.unlock();
    waker->wake();
    return;
  }
  waker_ = std::move(waker);
}

void Transfer::wait_for_chunk(core_detail::WakerPtr waker) {
  std::unique_lock lock(mutex_);
  if (!body_.empty() || ended_) {
    lock.unlock();
    waker->wake();
    return;
  }
  waker_ = std::move(waker);
}

Result<std::optional<std::string>> Transfer::take_chunk() {
  std::lock_guard lock(mutex_);
  if (!body_.empty()) {
    std::string chunk;
    chunk.swap(body_);
    if (paused_) {
      paused_ = false;
      // Posted rather than called here: curl belongs to the strand, and unpausing may call
      // on_write at once, which locks the mutex held here.
      asio::post(multi_->strand(), [self = shared_from_this()] { self->resume_on_strand(); });
    }
    return std::optional<std::string>(std::move(chunk));
  }
  // Still running with nothing buffered: the empty string tells next_chunk to wait again.
  if (!ended_) return std::optional<std::string>(std::string());
  if (failure_) return *failure_;
  return std::optional<std::string>();
}

void Transfer::resume_on_strand() {
  // The transfer may have ended between the post and this call.
  if (!running_) return;
  // Restarts the idle limit, so the time spent paused is not charged to the server.
  last_read_ = std::chrono::steady_clock::now();
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

Status Transfer::head_result() const {
  std::lock_guard lock(mutex_);
  // The head is checked first: a failure after it leaves the head valid and shows up when the body
  // is read.
  if (head_ready_) return {};
  if (failure_) return *failure_;
  return AppError::message("no response head");
}

bool Transfer::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

Result<std::string> Transfer::body_result() const {
  std::lock_guard lock(mutex_);
  // Bytes received before a failure are dropped here, so a partial body is not mistaken for a
  // whole one.
  if (failure_) return *failure_;
  return body_;
}

void Transfer::on_started() { running_ = true; }

void Transfer::on_finished(CURLcode code) {
  running_ = false;
  idle_timer_.cancel();
  if (code != CURLE_OK) {
    end(classify(code));
    return;
  }
  // curl can succeed without on_header having delivered a head; the waiter then gets the status
  // curl reports and whatever headers were collected.
  if (!head_sent_) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    deliver_head(static_cast<int>(status));
  }
  end(std::nullopt);
}

void Transfer::on_stopped(AppError error) {
  running_ = false;
  idle_timer_.cancel();
  end(std::move(error));
}

void Transfer::abandon_on_strand() {
  if (!running_) return;
  // curl is stopped before the state is closed, so no callback follows the end.
  multi_->stop(*this);
  on_stopped(AppError::message("request abandoned"));
}

void Transfer::end(std::optional<AppError> error) {
  core_detail::WakerPtr waker;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    if (error) failure_ = std::move(error);
    // Taken under the lock and woken after it, so the waiter can lock the mutex and each waker is
    // used once.
    waker = std::move(waker_);
    // A secret body is wiped as soon as curl is done with it.
    request_.body = std::monostate{};
  }
  if (waker) waker->wake();
}

void Transfer::deliver_head(int status) {
  head_sent_ = true;
  core_detail::WakerPtr waker;
  {
    std::lock_guard lock(mutex_);
    status_ = status;
    headers_ = std::move(pending_headers_);
    head_ready_ = true;
    waker = std::move(waker_);
  }
  if (waker) waker->wake();
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  const std::size_t n = size * count;
  self->last_read_ = std::chrono::steady_clock::now();
  if (self->head_sent_) return n;  // trailers
  std::string_view line(data, n);
  // A status line starts a new head, so headers of an interim or redirect reply are discarded.
  if (line.starts_with("HTTP/")) {
    self->pending_headers_.clear();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    const bool interim = status >= 100 && status < 200;
    // With redirects followed, a 302 with Location is swallowed and the next reply's head is
    // awaited; a 302 without Location, or a 304, is delivered as the final head.
    const bool followed = self->follows_redirects_ && status >= 300 && status < 400 &&
                          status != 304 && has_header(self->pending_headers_, "location");
    if (followed) self->redirected_ = true;
    if (!interim && !followed) self->deliver_head(static_cast<int>(status));
    return n;
  }
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  self->pending_headers_.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return n;
}

std::size_t Transfer::on_write(char* data, std::size_t size, std::size_t count, void* self_ptr) {
  auto* self = static_cast<Transfer*>(self_ptr);
  const std::size_t n = size * count;
  self->last_read_ = std::chrono::steady_clock::now();
  if (!self->head_sent_) {
    long status = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    self->deliver_head(static_cast<int>(status));
  }
  core_detail::WakerPtr waker;
  {
    std::lock_guard lock(self->mutex_);
    if (self->streamed_) {
      // Checked before adding, so the buffer may pass the window by one write: at 1048575 bytes
      // the data is still taken, at 1048576 curl pauses. curl delivers the refused bytes again
      // after the resume, so nothing is lost by not storing them.
      if (self->body_.size() >= kStreamWindow) {
        self->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      // Taken for streamed bodies alone; a reader of a whole body sleeps until end wakes it.
      waker = std::move(self->waker_);
    } else if (self->body_.size() + n > kMaxBodyBytes) {
      self->over_cap_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    self->body_.append(data, n);
  }
  if (waker) waker->wake();
  return n;
}

// curl calls this once a connection is ready and before the request goes out, so the idle limit
// does not cover connecting. A later call, for a redirect, re-arms the timer, which cancels the
// earlier wait.
int Transfer::on_prereq(void* self_ptr, char*, char*, int, int) {
  auto* self = static_cast<Transfer*>(self_ptr);
  self->connected_ = true;
  self->last_read_ = std::chrono::steady_clock::now();
  self->arm_idle_timer();
  return CURL_PREREQFUNC_OK;
}

// Reads just move last_read_; the timer checks it on expiry and re-arms if needed. With a 30 s
// limit armed at 0 and a last read at 20 s, it fires at 30, sees 10 s of silence and is set for
// 50. The weak pointer keeps a pending wait from holding the transfer alive.
void Transfer::arm_idle_timer() {
  idle_timer_.expires_at(last_read_ + read_timeout_);
  idle_timer_.async_wait([weak = weak_from_this()](std::error_code ec) {
    if (ec) return;
    auto self = weak.lock();
    if (!self || !self->running_) return;
    bool held_back = false;
    {
      std::lock_guard lock(self->mutex_);
      held_back = self->paused_;
    }
    // A server held back for a slow reader is not idle.
    if (held_back) self->last_read_ = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - self->last_read_ < self->read_timeout_) {
      self->arm_idle_timer();
      return;
    }
    self->multi_->stop(*self);
    self->on_stopped(
        self->failure_text(HttpFailure{HttpErrorKind::Timeout, true}, "read timed out"));
  });
}

AppError Transfer::failure_text(HttpFailure failure, std::string cause) const {
  // curl names hosts and ports, not paths; the URL is scrubbed all the same, so that no query
  // (which may carry account values) ever reaches a message.
  const Url& url = request_.url;
  // The full address goes first; erasing the query before it would break this match and leave the
  // rest of the URL in the text.
  erase_all(cause, url.href());
  const std::optional<std::string>& query = url.query();
  if (query) erase_all(cause, *query);
  const char* text = head_sent_ ? "error reading response body" : "error sending request";
  if (failure.kind == HttpErrorKind::Scheme) text = "URL scheme is not allowed";
  if (failure.kind == HttpErrorKind::Redirect) text = "error following redirect";
  return http_error(failure, text, std::move(cause));
}

AppError Transfer::classify(CURLcode code) const {
  std::string cause = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
  auto failure = [&](HttpErrorKind kind) { return HttpFailure{kind, connected_}; };
  // The same curl code means different things by progress: a receive error is Connect before a
  // connection, Request before the head and Body after it.
  auto after_connect = [&] {
    if (!connected_) return failure(HttpErrorKind::Connect);
    return failure(head_sent_ ? HttpErrorKind::Body : HttpErrorKind::Request);
  };
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // A redirect to a refused scheme, a reply without a status line, or a refused URL.
      if (redirected_ || !connected_) return failure_text(failure(HttpErrorKind::Scheme), cause);
      return failure_text(after_connect(), cause);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY: return failure_text(failure(HttpErrorKind::Connect), cause);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return failure_text(failure(HttpErrorKind::Tls), cause);
    case CURLE_PEER_FAILED_VERIFICATION:
      return failure_text(failure(HttpErrorKind::Certificate), cause);
    case CURLE_OPERATION_TIMEDOUT: return failure_text(failure(HttpErrorKind::Timeout), cause);
    case CURLE_TOO_MANY_REDIRECTS: return failure_text(failure(HttpErrorKind::Redirect), cause);
    case CURLE_WRITE_ERROR:
      // on_write's refusal reaches curl as a plain write error; the flag tells the cap, 2097152
      // bytes, from other causes.
      if (over_cap_)
        cause = "response body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
      return failure_text(failure(HttpErrorKind::Body), cause);
    case CURLE_PARTIAL_FILE: return failure_text(failure(HttpErrorKind::Body), cause);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return failure_text(after_connect(), cause);
    default: return failure_text(failure(HttpErrorKind::Other), cause);
  }
}

// Callable off the strand; the captured pointer keeps the transfer alive until the posted call has
// run, and one that has ended by then is left alone.
void abandon(const std::shared_ptr<Transfer>& transfer) {
  asio::post(transfer->multi()->strand(), [transfer] { transfer->abandon_on_strand(); });
}

}  // namespace tarvo::http_detail
