/*
 * Runs curl's multi interface on Asio's reactor. curl reports the sockets to watch through
 * on_socket and its next deadline through on_timer; a ready socket or an expired timer leads to
 * act, which lets curl work and then collects finished transfers. The maps, the timer and the
 * multi handle have no lock: they rely on start, stop and the handlers running on the strand.
 * running_ keeps a transfer alive while curl drives it.
 */
#include "networking/http_multi.h"

#include "networking/http_transfer.h"
#include "platform/wiping_heap.h"

namespace tarvo::http_detail {

// One socket curl wants watched, shared by the map and the pending wait handlers, so it outlives
// its removal from the map. wanted is curl's latest poll mask; reading and writing tell whether a
// wait is pending in that direction.
struct CurlMulti::Watch {
  Watch(const Strand& strand, curl_socket_t socket) : fd(socket), descriptor(strand) {}
  curl_socket_t fd;
  asio::posix::stream_descriptor descriptor;
  int wanted = 0;
  bool reading = false;
  bool writing = false;
  bool removed = false;
};

namespace {

CURLcode global_init_result() {
  // Request buffers hold the form-encoded password: every block libcurl frees is cleared first.
  static const CURLcode result = curl_global_init_mem(
      CURL_GLOBAL_DEFAULT, &platform::wiping_malloc, &platform::wiping_free,
      &platform::wiping_realloc, &platform::wiping_strdup, &platform::wiping_calloc);
  return result;
}

}  // namespace

CurlMulti::CurlMulti(const asio::any_io_executor& executor)
    : strand_(asio::make_strand(executor)), timer_(strand_) {}

Result<std::shared_ptr<CurlMulti>> CurlMulti::create(const asio::any_io_executor& executor) {
  if (const CURLcode rc = global_init_result(); rc != CURLE_OK)
    return AppError::message(curl_easy_strerror(rc));
  std::shared_ptr<CurlMulti> self(new CurlMulti(executor));
  self->multi_ = curl_multi_init();
  if (self->multi_ == nullptr) return AppError::message("curl_multi_init failed");
  curl_multi_setopt(self->multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::on_socket);
  curl_multi_setopt(self->multi_, CURLMOPT_SOCKETDATA, self.get());
  curl_multi_setopt(self->multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::on_timer);
  curl_multi_setopt(self->multi_, CURLMOPT_TIMERDATA, self.get());
  return self;
}

CurlMulti::~CurlMulti() {
  // Nothing is running (every transfer keeps the multi alive); this closes pooled connections.
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  // Remaining descriptors give up their sockets without closing them, as the sockets belong to
  // curl.
  for (auto& [fd, watch] : watches_) watch->descriptor.release();
}

void CurlMulti::start(const std::shared_ptr<Transfer>& transfer) {
  CURL* easy = transfer->easy();
  // Entered before curl sees the handle, and taken out again if curl refuses it. Adding the handle
  // makes curl request a timer through on_timer, and that timer's expiry sets the transfer going.
  running_[easy] = transfer;
  transfer->on_started();
  if (const CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
    running_.erase(easy);
    transfer->on_stopped(AppError::message(curl_multi_strerror(rc)));
  }
}

void CurlMulti::stop(Transfer& transfer) {
  // The erase doubles as a check: for a transfer that has finished or was stopped before, this
  // does nothing.
  if (running_.erase(transfer.easy()) != 0) curl_multi_remove_handle(multi_, transfer.easy());
}

int CurlMulti::on_socket(CURL*, curl_socket_t fd, int what, void* self_ptr, void*) {
  auto* self = static_cast<CurlMulti*>(self_ptr);
  auto found = self->watches_.find(fd);
  if (what == CURL_POLL_REMOVE) {
    if (found != self->watches_.end()) {
      // curl closes the socket itself: the descriptor only leaves the reactor.
      found->second->removed = true;
      std::error_code ec;
      found->second->descriptor.cancel(ec);
      found->second->descriptor.release();
      self->watches_.erase(found);
    }
    return 0;
  }
  if (found == self->watches_.end()) {
    auto watch = std::make_shared<Watch>(self->strand_, fd);
    std::error_code ec;
    watch->descriptor.assign(fd, ec);
    if (ec) return -1;
    found = self->watches_.emplace(fd, std::move(watch)).first;
  }
  found->second->wanted = what;
  self->arm(found->second);
  return 0;
}

void CurlMulti::arm(const std::shared_ptr<Watch>& watch) {
  // A wait fires once, so the handler arms the watch again after curl has acted. The flags prevent
  // a second wait in the same direction: with both wanted, a read event renews only the read wait
  // while the write wait is pending. The weak pointer keeps a pending wait from holding the multi
  // alive.
  auto on_ready = [weak = weak_from_this(), watch](int event) {
    return [weak, watch, event](std::error_code ec) {
      (event == CURL_CSELECT_IN ? watch->reading : watch->writing) = false;
      if (ec || watch->removed) return;
      auto self = weak.lock();
      if (!self) return;
      self->act(watch->fd, event);
      // act can call on_socket and remove this very watch, so the flag is tested again.
      if (!watch->removed) self->arm(watch);
    };
  };
  if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
    watch->reading = true;
    watch->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                 on_ready(CURL_CSELECT_IN));
  }
  if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
    watch->writing = true;
    watch->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                 on_ready(CURL_CSELECT_OUT));
  }
}

int CurlMulti::on_timer(CURLM*, long timeout_ms, void* self_ptr) {
  auto* self = static_cast<CurlMulti*>(self_ptr);
  if (timeout_ms < 0) {
    self->timer_.cancel();
    return 0;
  }
  // Setting a new expiry cancels the earlier wait, so only curl's latest deadline counts. Even a
  // timeout of 0 goes through the timer, since curl must not be re-entered from its own callback.
  self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  self->timer_.async_wait([weak = self->weak_from_this()](std::error_code ec) {
    if (ec) return;
    if (auto s = weak.lock()) s->act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

void CurlMulti::act(curl_socket_t fd, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, fd, events, &running);
  collect_finished();
}

void CurlMulti::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Both fields are copied first, because removing the handle invalidates the message.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    auto found = running_.find(easy);
    if (found == running_.end()) continue;
    // The local reference keeps the transfer alive through on_finished. By then it has left both
    // the map and the multi, so a stop issued from there has no effect.
    std::shared_ptr<Transfer> transfer = std::move(found->second);
    running_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    transfer->on_finished(code);
  }
}

}  // namespace tarvo::http_detail
