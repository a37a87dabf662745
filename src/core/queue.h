#pragma once

// Multi-producer single-consumer queue, usable from plain threads and from coroutines.

#include "core/async_wait.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvo {

inline constexpr std::size_t kUnbounded = SIZE_MAX;

enum class SendStatus { Sent, Full, Closed };
enum class RecvStatus { Item, Ended, TimedOut };

template <class T>
class Sender;
template <class T>
class WeakSender;
template <class T>
class Receiver;

namespace core_detail {

template <class T>
struct QueueState {
  explicit QueueState(std::size_t cap) : capacity(cap) {}

  // Under `mutex`.
  bool has_room() const { return items.size() < capacity; }
  bool ended() const { return items.empty() && (closed || senders.load() == 0); }

  void notify_item() {
    item_cv.notify_one();
    recv_wakers.wake_one();
  }
  void notify_room() {
    room_cv.notify_one();
    send_wakers.wake_one();
  }
  void push(T&& item) {
    const bool was_empty = items.empty();
    items.push_back(std::move(item));
    notify_item();
    if (was_empty && ready_hook) ready_hook();
  }

  const std::size_t capacity;
  std::atomic<std::size_t> senders{1};
  std::mutex mutex;
  std::deque<T> items;
  bool closed = false;  // the receiver refuses new items
  std::condition_variable item_cv;
  std::condition_variable room_cv;
  WakerList recv_wakers;
  WakerList send_wakers;
  // The receiver's news hook; called under `mutex`.
  std::function<void()> ready_hook;
};

}  // namespace core_detail

template <class T>
std::pair<Sender<T>, Receiver<T>> make_queue(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) state_->senders.fetch_add(1);
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Never waits. On Full or Closed the item is left with the caller.
  SendStatus try_send(T&& item) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return SendStatus::Closed;
    if (!state_->has_room()) return SendStatus::Full;
    state_->push(std::move(item));
    return SendStatus::Sent;
  }

  // Waits for room on a plain thread; false when the receiver is closed or gone.
  bool send_blocking(T item) {
    std::unique_lock lock(state_->mutex);
    state_->room_cv.wait(lock, [&] { return state_->closed || state_->has_room(); });
    if (state_->closed) return false;
    state_->push(std::move(item));
    return true;
  }

  // Waits for room on the caller's executor; false when the receiver is closed or gone.
  asio::awaitable<bool> send(T item) {
    auto state = state_;
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (state->closed) co_return false;
        if (state->has_room()) {
          state->push(std::move(item));
          co_return true;
        }
      }
      auto enlist = [state](core_detail::WakerPtr w) {
        std::unique_lock lock(state->mutex);
        if (state->closed || state->has_room()) {
          lock.unlock();
          w->wake();
        } else {
          state->send_wakers.push(std::move(w));
        }
      };
      auto pass_on = [state] {
        std::lock_guard lock(state->mutex);
        if (state->has_room()) state->send_wakers.wake_one();
      };
      co_await core_detail::wait_for_wake(enlist, pass_on);
    }
  }

  WeakSender<T> downgrade() const { return WeakSender<T>(state_); }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  friend class WeakSender<T>;
  friend std::pair<Sender<T>, Receiver<T>> make_queue<T>(std::size_t);

  // Adopts one count already taken on `state`.
  explicit Sender(std::shared_ptr<core_detail::QueueState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    if (state_->senders.fetch_sub(1) == 1) {
      std::lock_guard lock(state_->mutex);
      state_->item_cv.notify_all();
      state_->recv_wakers.wake_all();
      if (state_->items.empty() && state_->ready_hook) state_->ready_hook();
    }
    state_.reset();
  }

  std::shared_ptr<core_detail::QueueState<T>> state_;
};

// Does not keep the queue open; upgrades only while some strong sender still exists.
template <class T>
class WeakSender {
 public:
  std::optional<Sender<T>> upgrade() const {
    std::size_t n = state_->senders.load();
    while (n != 0) {
      if (state_->senders.compare_exchange_weak(n, n + 1)) return Sender<T>(state_);
    }
    return std::nullopt;
  }

 private:
  friend class Sender<T>;
  explicit WeakSender(std::shared_ptr<core_detail::QueueState<T>> state)
      : state_(std::move(state)) {}

  std::shared_ptr<core_detail::QueueState<T>> state_;
};

template <class T>
class Receiver {
 public:
  using RecvStatus = tarvo::RecvStatus;

  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop(); }

  // nullopt once the queue has ended.
  std::optional<T> recv_blocking() {
    std::unique_lock lock(state_->mutex);
    state_->item_cv.wait(lock, [&] { return !state_->items.empty() || state_->ended(); });
    return take(lock);
  }

  RecvStatus recv_blocking_for(std::chrono::milliseconds timeout, std::optional<T>& out) {
    std::unique_lock lock(state_->mutex);
    bool ready = state_->item_cv.wait_for(
        lock, timeout, [&] { return !state_->items.empty() || state_->ended(); });
    if (!ready) return RecvStatus::TimedOut;
    out = take(lock);
    return out ? RecvStatus::Item : RecvStatus::Ended;
  }

  // nullopt when nothing is queued right now (or the queue has ended).
  std::optional<T> try_recv() {
    std::unique_lock lock(state_->mutex);
    return take(lock);
  }

  // Everything queued right now, oldest first.
  std::deque<T> take_all() {
    std::deque<T> all;
    std::lock_guard lock(state_->mutex);
    all.swap(state_->items);
    state_->room_cv.notify_all();
    state_->send_wakers.wake_all();
    return all;
  }

  // For a consumer without a thread of its own: `hook` is called each time an item arrives in
  // the empty queue and once when the queue ends, and at once when an item is already waiting or
  // the queue has already ended, so a consumer that takes everything each time misses nothing.
  // It runs on the sending thread under the queue's lock: it may only pass the news on (post
  // it), never use the queue. An empty `hook` removes it; once this returns, the old one has
  // finished and never runs again.
  void set_ready_hook(std::function<void()> hook) {
    std::function<void()> old;  // destroyed after the lock is released
    std::lock_guard lock(state_->mutex);
    old = std::exchange(state_->ready_hook, std::move(hook));
    if (state_->ready_hook && (!state_->items.empty() || state_->ended())) state_->ready_hook();
  }

  // Waits on the caller's executor; nullopt once the queue has ended.
  asio::awaitable<std::optional<T>> recv() {
    auto state = state_;
    for (;;) {
      {
        std::unique_lock lock(state->mutex);
        if (!state->items.empty() || state->ended()) co_return take(lock);
      }
      co_await wait_ready();
    }
  }

  // Whether every item has been taken and no more can come.
  bool ended() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended();
  }

  // Waits until an item is queued or the queue has ended, taking nothing: a wait that loses a
  // race among several sources loses no item.
  asio::awaitable<void> wait_ready() const {
    auto state = state_;
    auto enlist = [state](core_detail::WakerPtr w) {
      std::unique_lock lock(state->mutex);
      if (!state->items.empty() || state->ended()) {
        lock.unlock();
        w->wake();
      } else {
        state->recv_wakers.push(std::move(w));
      }
    };
    co_await core_detail::wait_for_wake(enlist);
  }

  // Refuses new items from now on; what is already queued can still be received.
  void close() {
    std::lock_guard lock(state_->mutex);
    close_locked();
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_queue<T>(std::size_t);
  explicit Receiver(std::shared_ptr<core_detail::QueueState<T>> state) : state_(std::move(state)) {}

  void close_locked() {
    state_->closed = true;
    state_->room_cv.notify_all();
    state_->send_wakers.wake_all();
  }

  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(state_->items.front()));
    state_->items.pop_front();
    state_->notify_room();
    return item;
  }

  // Queued items are destroyed outside the lock: they may own other channels' ends.
  void drop() {
    if (!state_) return;
    std::deque<T> discarded;
    std::function<void()> hook;
    {
      std::lock_guard lock(state_->mutex);
      close_locked();
      discarded.swap(state_->items);
      hook.swap(state_->ready_hook);
    }
    state_.reset();
  }

  std::shared_ptr<core_detail::QueueState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_queue(std::size_t capacity) {
  assert(capacity > 0);
  auto state = std::make_shared<core_detail::QueueState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvo
