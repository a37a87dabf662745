/*
 * Gives coroutines exclusive access through a Guard that frees the lock when destroyed. The flag
 * and the waiter list sit in a shared State under a std::mutex, which is held only for brief
 * updates and never across a suspension. A release does not hand the lock over: it clears the flag
 * and wakes one waiter, which then competes for it again.
 */
#pragma once

// A mutex for coroutines whose guard may be released on any thread.

#include "core/async_wait.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvo {

class AsyncMutex {
  struct State {
    std::mutex mutex;
    bool locked = false;
    core_detail::WakerList waiters;
  };

 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
    Guard& operator=(Guard&& other) noexcept {
      // Without this check, assigning a guard to itself would drop its lock.
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

   private:
    friend class AsyncMutex;
    explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void release() {
      // A moved-from guard has no state and releases nothing.
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->locked = false;
      state_->waiters.wake_one();
      state_.reset();
    }

    std::shared_ptr<State> state_;
  };

  AsyncMutex() : state_(std::make_shared<State>()) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  std::optional<Guard> try_lock() {
    std::lock_guard lock(state_->mutex);
    if (state_->locked) return std::nullopt;
    state_->locked = true;
    return Guard(state_);
  }

  // Waits on the caller's executor; waiters are woken in arrival order.
  asio::awaitable<Guard> lock() {
    auto state = state_;
    // A newcomer may take the lock before the woken waiter runs; the waiter then queues again at
    // the back.
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (!state->locked) {
          state->locked = true;
          co_return Guard(state);
        }
      }
      auto enlist = [state](core_detail::WakerPtr w) {
        std::unique_lock lock(state->mutex);
        // The holder may have released since the check above; parking now would leave this waiter
        // with no wake to come.
        if (!state->locked) {
          lock.unlock();
          w->wake();
        } else {
          state->waiters.push(std::move(w));
        }
      };
      auto pass_on = [state] {
        std::lock_guard lock(state->mutex);
        // A cancelled waiter may have used up the release's wake, so the next one gets it. If the
        // lock is taken again, its holder's release will do the waking.
        if (!state->locked) state->waiters.wake_one();
      };
      co_await core_detail::wait_for_wake(enlist, pass_on);
    }
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
