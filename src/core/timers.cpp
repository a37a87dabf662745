/*
 * Gives coroutines their waits on the steady clock: one-off sleeps, a drift-free tick, a sleep
 * that stands still during a pause, and a time limit for operations without a value. The pausable
 * sleep is built on the plain one, and the time limit on the template in the header.
 */
#include "core/timers.h"

namespace tarvo {

namespace {

// A tick this much after its deadline counts as missed.
constexpr auto kLateTick = std::chrono::milliseconds(5);

// Gives a void operation a value, since the optional in the template form cannot hold void.
// Exceptions pass through.
asio::awaitable<bool> completed(asio::awaitable<void> op) {
  co_await std::move(op);
  co_return true;
}

}  // namespace

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

Ticker::Ticker(const asio::any_io_executor& ex, Clock::duration period)
    : timer_(ex), period_(period), deadline_(Clock::now() + period) {}

asio::awaitable<void> Ticker::tick() {
  timer_.expires_at(deadline_);
  co_await timer_.async_wait(asio::use_awaitable);
  // With a 100 ms period and a deadline at 1000, waking at 1003 sets 1100, while waking at 1008
  // sets 1108.
  auto now = Clock::now();
  deadline_ = now > deadline_ + kLateTick ? now + period_ : deadline_ + period_;
}

void Ticker::reset() { deadline_ = Clock::now() + period_; }

asio::awaitable<void> sleep_unpaused(std::chrono::steady_clock::duration duration,
                                     WatchReceiver<bool> paused) {
  using namespace asio::experimental::awaitable_operators;
  auto left = duration;
  while (left > std::chrono::steady_clock::duration::zero()) {
    // Marking the version seen matters: otherwise wait_unseen() would return at once for it and
    // the loop would spin.
    const bool now_paused = paused.borrow_and_update();
    if (paused.is_closed()) {
      co_await sleep(left);
      co_return;
    }
    if (now_paused) {
      co_await paused.wait_unseen();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    asio::awaitable<void> expiry = sleep(left);
    asio::awaitable<void> change = paused.wait_unseen();
    auto race = std::move(expiry) || std::move(change);
    co_await std::move(race);
    // Only unpaused time is charged: a pause 30 ms into a 100 ms sleep leaves 70.
    left -= std::chrono::steady_clock::now() - start;
  }
}

asio::awaitable<bool> with_timeout(asio::awaitable<void> op,
                                   std::chrono::steady_clock::duration limit) {
  asio::awaitable<bool> done = completed(std::move(op));
  const std::optional<bool> finished = co_await with_timeout(std::move(done), limit);
  co_return finished.has_value();
}

}  // namespace tarvo
