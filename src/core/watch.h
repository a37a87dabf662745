#pragma once

// A value with a version that many readers observe: readable from any thread, awaitable on the
// runtime, and observable through change callbacks run on the sending thread.

#include "core/async_wait.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

template <class T>
class WatchSender;
template <class T>
class WatchReceiver;

namespace core_detail {

struct ChangeCallbacks {
  struct Entry {
    std::recursive_mutex running;  // held while the callback runs; re-entrant for self-removal
    bool active = true;
    std::function<void()> callback;
  };

  void add(const std::shared_ptr<Entry>& entry) {
    std::lock_guard lock(mutex);
    entries.push_back(entry);
  }

  // Once this returns the callback is not running and will not run again.
  void remove(const std::shared_ptr<Entry>& entry) {
    {
      std::lock_guard lock(mutex);
      std::erase(entries, entry);
    }
    std::lock_guard running(entry->running);
    entry->active = false;
  }

  void run_all() {
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
      std::lock_guard lock(mutex);
      snapshot = entries;
    }
    for (auto& e : snapshot) {
      std::lock_guard running(e->running);
      if (e->active) e->callback();
    }
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;
};

template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  // Under `mutex`: raises the version and wakes every waiter.
  void publish_locked() {
    ++version;
    cv.notify_all();
    wakers.wake_all();
  }

  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool closed = false;
  std::condition_variable cv;
  WakerList wakers;
  std::atomic<std::size_t> senders{1};
  std::atomic<std::size_t> receivers{0};
  ChangeCallbacks callbacks;
};

}  // namespace core_detail

// Unregisters its change callback when destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      callbacks_ = std::move(other.callbacks_);
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto callbacks = callbacks_.lock()) callbacks->remove(entry_);
    callbacks_.reset();
    entry_.reset();
  }

 private:
  template <class T>
  friend class WatchReceiver;
  Subscription(std::weak_ptr<core_detail::ChangeCallbacks> callbacks,
               std::shared_ptr<core_detail::ChangeCallbacks::Entry> entry)
      : callbacks_(std::move(callbacks)), entry_(std::move(entry)) {}

  std::weak_ptr<core_detail::ChangeCallbacks> callbacks_;
  std::shared_ptr<core_detail::ChangeCallbacks::Entry> entry_;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial);

template <class T>
class WatchSender {
 public:
  WatchSender(const WatchSender& other) : state_(other.state_) {
    if (state_) state_->senders.fetch_add(1);
  }
  WatchSender(WatchSender&& other) noexcept : state_(std::move(other.state_)) {}
  WatchSender& operator=(WatchSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~WatchSender() { release(); }

  // Replaces the value; every receiver sees a change even when the value is equal.
  void send(T v) const {
    {
      std::lock_guard lock(state_->mutex);
      std::swap(state_->value, v);
      state_->publish_locked();
    }
    state_->callbacks.run_all();
  }

  template <class F>
  void send_modify(F f) const {
    {
      std::lock_guard lock(state_->mutex);
      f(state_->value);
      state_->publish_locked();
    }
    state_->callbacks.run_all();
  }

  // `f` returns whether it changed the value; only then do receivers see a change.
  template <class F>
  bool send_if_modified(F f) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!f(state_->value)) return false;
      state_->publish_locked();
    }
    state_->callbacks.run_all();
    return true;
  }

  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  WatchReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return WatchReceiver<T>(state_, state_->version);
  }

  std::size_t receiver_count() const { return state_->receivers.load(); }

 private:
  friend std::pair<WatchSender<T>, WatchReceiver<T>> make_watch<T>(T);
  explicit WatchSender(std::shared_ptr<core_detail::WatchState<T>> state)
      : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    if (state_->senders.fetch_sub(1) == 1) {
      {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->cv.notify_all();
        state_->wakers.wake_all();
      }
      state_->callbacks.run_all();
    }
    state_.reset();
  }

  std::shared_ptr<core_detail::WatchState<T>> state_;
};

template <class T>
class WatchReceiver {
 public:
  WatchReceiver(const WatchReceiver& other) : state_(other.state_), seen_(other.seen_) {
    if (state_) state_->receivers.fetch_add(1);
  }
  WatchReceiver(WatchReceiver&& other) noexcept
      : state_(std::move(other.state_)), seen_(other.seen_) {}
  WatchReceiver& operator=(WatchReceiver other) noexcept {
    std::swap(state_, other.state_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  ~WatchReceiver() {
    if (state_) state_->receivers.fetch_sub(1);
  }

  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  T borrow_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_;
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  // Waits for a version not yet seen and marks it seen; false when the channel closed first.
  asio::awaitable<bool> changed() {
    auto state = state_;
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (state->version != seen_) {
          seen_ = state->version;
          co_return true;
        }
        if (state->closed) co_return false;
      }
      co_await wait_unseen();
    }
  }

  // Waits until there is a version not yet seen or the channel closed, marking nothing: a wait
  // that loses a race among several sources loses no change.
  asio::awaitable<void> wait_unseen() const {
    auto state = state_;
    auto enlist = [state, seen = seen_](core_detail::WakerPtr w) {
      std::unique_lock lock(state->mutex);
      if (state->version != seen || state->closed) {
        lock.unlock();
        w->wake();
      } else {
        state->wakers.push(std::move(w));
      }
    };
    co_await core_detail::wait_for_wake(enlist);
  }

  // The same for plain threads; false on close or when `timeout` passes first.
  bool wait_changed_blocking(std::optional<std::chrono::milliseconds> timeout = {}) {
    std::unique_lock lock(state_->mutex);
    auto ready = [&] { return state_->version != seen_ || state_->closed; };
    if (timeout) {
      if (!state_->cv.wait_for(lock, *timeout, ready)) return false;
    } else {
      state_->cv.wait(lock, ready);
    }
    if (state_->version == seen_) return false;
    seen_ = state_->version;
    return true;
  }

  // `cb` runs on the sending thread after each send and after the close.
  Subscription on_change(std::function<void()> cb) {
    auto entry = std::make_shared<core_detail::ChangeCallbacks::Entry>();
    entry->callback = std::move(cb);
    state_->callbacks.add(entry);
    auto callbacks = std::shared_ptr<core_detail::ChangeCallbacks>(state_, &state_->callbacks);
    return Subscription(callbacks, std::move(entry));
  }

 private:
  friend class WatchSender<T>;
  friend std::pair<WatchSender<T>, WatchReceiver<T>> make_watch<T>(T);
  WatchReceiver(std::shared_ptr<core_detail::WatchState<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {
    state_->receivers.fetch_add(1);
  }

  std::shared_ptr<core_detail::WatchState<T>> state_;
  std::uint64_t seen_ = 0;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
  auto state = std::make_shared<core_detail::WatchState<T>>(std::move(initial));
  WatchReceiver<T> receiver(state, 0);
  return {WatchSender<T>(std::move(state)), std::move(receiver)};
}

}  // namespace tarvo
