#pragma once

// Sleeps, periodic ticks and time limits for coroutines; all cancellable.

#include "core/watch.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace tarvo {

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// Ticks once per period, the first one period after construction. A late tick is not caught up:
// the next one comes a full period after it.
class Ticker {
 public:
  using Clock = std::chrono::steady_clock;

  Ticker(const asio::any_io_executor& ex, Clock::duration period);

  asio::awaitable<void> tick();
  // Starts the period again from now; applies to the next tick().
  void reset();

 private:
  asio::steady_timer timer_;
  Clock::duration period_;
  Clock::time_point deadline_;
};

namespace core_detail {

// What an operation ended with, as a value, so that a race against a timer never waits for
// the timer after the operation failed.
template <class T>
struct Outcome {
  std::exception_ptr error;
  std::optional<T> value;
};

template <class T>
asio::awaitable<std::optional<Outcome<T>>> capture_outcome(asio::awaitable<T> op) {
  Outcome<T> outcome;
  try {
    outcome.value.emplace(co_await std::move(op));
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

// The operation's value, or nullopt when `expiry` ends first; the other one is then cancelled.
template <class T>
asio::awaitable<std::optional<T>> first_of(asio::awaitable<T> op, asio::awaitable<void> expiry) {
  using namespace asio::experimental::awaitable_operators;
  auto captured = capture_outcome(std::move(op));
  auto race = std::move(captured) || std::move(expiry);
  auto result = co_await std::move(race);
  if (result.index() != 0) co_return std::nullopt;
  // capture_outcome always yields a value; the optional only makes it default-constructible.
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
  Outcome<T> outcome = std::move(*std::get<0>(result));
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(outcome.value);
}

}  // namespace core_detail

// Sleeps until `duration` has passed while `paused` read false: the time it reads true does not
// count. A closed watch pauses no more.
asio::awaitable<void> sleep_unpaused(std::chrono::steady_clock::duration duration,
                                     WatchReceiver<bool> paused);

// nullopt when `limit` passes first; the operation is then cancelled.
template <class T>
asio::awaitable<std::optional<T>> with_timeout(asio::awaitable<T> op,
                                               std::chrono::steady_clock::duration limit) {
  asio::awaitable<void> expiry = sleep(limit);
  co_return co_await core_detail::first_of(std::move(op), std::move(expiry));
}

// The same with a limit that counts only the time during which `paused` reads false, for an
// operation that may wait on something the limit is not meant for.
template <class T>
asio::awaitable<std::optional<T>> with_timeout(asio::awaitable<T> op,
                                               std::chrono::steady_clock::duration limit,
                                               WatchReceiver<bool> paused) {
  asio::awaitable<void> expiry = sleep_unpaused(limit, std::move(paused));
  co_return co_await core_detail::first_of(std::move(op), std::move(expiry));
}

// The same for an operation without a value: false when `limit` passes first.
asio::awaitable<bool> with_timeout(asio::awaitable<void> op,
                                   std::chrono::steady_clock::duration limit);

}  // namespace tarvo
