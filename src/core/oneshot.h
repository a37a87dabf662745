/*
 * Passes at most one value between two ends that share a mutex-guarded state. Sending stores the
 * value, marks the sender as gone and wakes the receiver; dropping an end sets its flag and wakes
 * waiters on the other side. The receiver can wait on a plain thread through the condition
 * variable or in a coroutine through a waker list, and both ways test ready(). Wakers are enlisted
 * under the mutex that guards the flags, so no change slips in between the check and the wait.
 */
#pragma once

// A single reply from one side to the other.

#include "core/async_wait.h"
#include "core/queue.h"

#include <asio/awaitable.hpp>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvo {

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

namespace core_detail {

template <class T>
struct OneshotState {
  // Under `mutex`.
  bool ready() const { return value.has_value() || sender_gone; }

  std::mutex mutex;
  std::optional<T> value;
  // Set by a send as well as by a drop, and never cleared, so ready() stays true after the value
  // is taken and a second get returns nullopt at once.
  bool sender_gone = false;
  bool receiver_gone = false;
  std::condition_variable cv;
  WakerList value_wakers;
  WakerList closed_wakers;
};

}  // namespace core_detail

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot();

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      // The old channel is dropped first, so its receiver learns that no value is coming.
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { drop(); }

  // Consumes the sender; false (and `v` dropped) when the receiver is gone.
  bool send(T v) {
    assert(state_);
    // Moving the pointer out leaves this sender empty, so its later drop() does nothing. Declared
    // before the lock, the local also keeps the mutex alive until it is unlocked.
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_gone = true;
    if (state->receiver_gone) return false;
    state->value.emplace(std::move(v));
    state->cv.notify_all();
    state->value_wakers.wake_all();
    return true;
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
  }

  // Waits until the receiver is gone.
  asio::awaitable<void> closed() {
    auto state = state_;
    auto enlist = [state](core_detail::WakerPtr w) {
      std::unique_lock lock(state->mutex);
      // If the receiver has already gone, no later drop will wake this waker, so it is woken here.
      if (state->receiver_gone) {
        lock.unlock();
        w->wake();
      } else {
        state->closed_wakers.push(std::move(w));
      }
    };
    co_await core_detail::wait_for_wake(enlist);
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot<T>();
  explicit OneshotSender(std::shared_ptr<core_detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  void drop() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_gone = true;
    state_->cv.notify_all();
    state_->value_wakers.wake_all();
    state_.reset();
  }

  std::shared_ptr<core_detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { drop(); }

  // nullopt when the sender was dropped without sending.
  std::optional<T> get_blocking() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->ready(); });
    return take();
  }

  // On a timeout `out` is left as it was. Ended means the sender went without sending or the value
  // was already taken, and `out` is then nullopt.
  RecvStatus get_blocking_for(std::chrono::milliseconds timeout, std::optional<T>& out) {
    std::unique_lock lock(state_->mutex);
    if (!state_->cv.wait_for(lock, timeout, [&] { return state_->ready(); })) {
      return RecvStatus::TimedOut;
    }
    out = take();
    return out ? RecvStatus::Item : RecvStatus::Ended;
  }

  asio::awaitable<std::optional<T>> get() {
    auto state = state_;
    auto enlist = [state](core_detail::WakerPtr w) {
      std::unique_lock lock(state->mutex);
      if (state->ready()) {
        lock.unlock();
        w->wake();
      } else {
        state->value_wakers.push(std::move(w));
      }
    };
    co_await core_detail::wait_for_wake(enlist);
    // The value stays in the state until this point, so a wait that ends in an exception takes
    // nothing.
    std::lock_guard lock(state->mutex);
    co_return take();
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<core_detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  // Under the state's lock.
  std::optional<T> take() {
    std::optional<T> out = std::move(state_->value);
    // A moved-from optional still counts as holding a value; the reset is what makes a second take
    // return nullopt.
    state_->value.reset();
    return out;
  }

  // A value sent but never taken is destroyed outside the lock: it may own other channels' ends.
  void drop() {
    if (!state_) return;
    std::optional<T> discarded;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      discarded = std::move(state_->value);
      state_->value.reset();
      state_->closed_wakers.wake_all();
    }
    state_.reset();
  }

  std::shared_ptr<core_detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
  auto state = std::make_shared<core_detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace tarvo
