#pragma once

// The one suspension primitive under the channels and the async mutex: a coroutine parks a
// Waker with the object it waits on and is resumed, on its own executor, by a wake from any
// thread or by its cancellation slot, whichever comes first.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/execution.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace tarvo::core_detail {

class Waker {
 public:
  struct Completion {
    virtual ~Completion() = default;
    // Posts the handler to its executor with `ec`; never runs it inline.
    virtual void post(std::error_code ec) = 0;
  };

  explicit Waker(std::unique_ptr<Completion> completion) : completion_(std::move(completion)) {}

  // Resumes the waiter; false when it was already resumed (woken or cancelled).
  bool wake() { return finish({}); }
  bool cancel() { return finish(asio::error::operation_aborted); }

  bool done() const {
    std::lock_guard lock(mutex_);
    return completion_ == nullptr;
  }

 private:
  bool finish(std::error_code ec) {
    std::unique_ptr<Completion> completion;
    {
      std::lock_guard lock(mutex_);
      completion = std::move(completion_);
    }
    if (!completion) return false;
    completion->post(ec);
    return true;
  }

  mutable std::mutex mutex_;
  std::unique_ptr<Completion> completion_;
};

using WakerPtr = std::shared_ptr<Waker>;

template <class Handler>
class HandlerCompletion final : public Waker::Completion {
 public:
  using Slot = asio::associated_cancellation_slot_t<Handler>;

  HandlerCompletion(Handler handler, Slot slot)
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)),
        slot_(slot) {}

  void post(std::error_code ec) override {
    // The slot is cleared on the handler's own executor: a cancellation may be running there.
    asio::post(work_, [handler = std::move(handler_), slot = slot_, ec]() mutable {
      if (slot.is_connected()) slot.clear();
      std::move(handler)(ec);
    });
  }

 private:
  using WorkExecutor =
      std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                         asio::execution::outstanding_work.tracked))>;

  WorkExecutor work_;
  Handler handler_;
  Slot slot_;
};

struct NothingToPassOn {
  void operator()() const {}
};

// Suspends until the Waker handed to `enlist` is woken or the wait is cancelled. `enlist` runs
// during initiation; it either stores the Waker where a waker will find it or wakes it at once
// when the awaited condition already holds. Cancellation throws operation_aborted, also when
// it comes after the wake but before the waiter ran (the other side of a race won in the
// meantime): the caller then takes nothing, and `pass_on` hands a wake meant for one waiter on
// to the next.
template <class Enlist, class PassOn = NothingToPassOn>
asio::awaitable<void> wait_for_wake(Enlist enlist, PassOn pass_on = {}) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(
      [](auto handler, Enlist enlist_waker) {
        using H = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto waker = std::make_shared<Waker>(
            std::make_unique<HandlerCompletion<H>>(std::move(handler), slot));
        if (slot.is_connected()) {
          slot.assign([weak = std::weak_ptr<Waker>(waker)](asio::cancellation_type) {
            if (auto w = weak.lock()) w->cancel();
          });
        }
        enlist_waker(std::move(waker));
      },
      asio::use_awaitable, std::move(enlist));
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) {
    pass_on();
    throw std::system_error(asio::error::operation_aborted);
  }
}

// Wakers of one kind of wait, in arrival order. Callers hold their own lock around it.
class WakerList {
 public:
  void push(WakerPtr waker) {
    while (!wakers_.empty() && wakers_.front()->done()) wakers_.pop_front();
    wakers_.push_back(std::move(waker));
  }

  // Wakes the oldest waiter still waiting; false when there was none.
  bool wake_one() {
    while (!wakers_.empty()) {
      WakerPtr w = std::move(wakers_.front());
      wakers_.pop_front();
      if (w->wake()) return true;
    }
    return false;
  }

  void wake_all() {
    std::deque<WakerPtr> all;
    all.swap(wakers_);
    for (auto& w : all) w->wake();
  }

 private:
  std::deque<WakerPtr> wakers_;
};

}  // namespace tarvo::core_detail
