/*
 * Runs the timer coroutines on a real io_context and measures them with the steady clock, which
 * changes to the system time do not disturb. Ticker is driven through tick() and reset().
 * with_timeout wraps another awaitable and yields its result, its exception, or an empty value
 * once the limit passes. A watch of bool can pause both sleep_unpaused and the limit of
 * with_timeout.
 */
#include "core/timers.h"

#include "run_coroutine.h"

#include <gtest/gtest.h>

#include <asio/detached.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::run_coroutine;

TEST(Timers, SleepWaitsAtLeastItsDuration) {
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    auto started = Clock::now();
    co_await sleep(30ms);
    EXPECT_GE(Clock::now() - started, 30ms);
  });
}

TEST(Ticker, FirstTickComesAfterOnePeriod) {
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    auto started = Clock::now();
    Ticker ticker(ctx.get_executor(), 40ms);
    co_await ticker.tick();
    EXPECT_GE(Clock::now() - started, 40ms);
  });
}

TEST(Ticker, AStallGivesOneImmediateTickThenAFullPeriod) {
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    Ticker ticker(ctx.get_executor(), 40ms);
    co_await ticker.tick();
    // Blocks the thread that runs the loop, so the ticker cannot run meanwhile. The first tick
    // comes at about 40 ms and this ends near 170 ms, past the deadlines at 80, 120 and 160.
    std::this_thread::sleep_for(130ms);  // three periods missed

    auto before = Clock::now();
    co_await ticker.tick();
    EXPECT_LT(Clock::now() - before, 25ms);

    before = Clock::now();
    co_await ticker.tick();
    // The period restarts at the late tick, near 170 ms, so the next is due near 210 ms. Keeping
    // to the old grid would fire at 200 ms, about 30 ms later, and miss this bound.
    EXPECT_GE(Clock::now() - before, 35ms);
  });
}

TEST(Ticker, ResetStartsThePeriodAgain) {
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    Ticker ticker(ctx.get_executor(), 40ms);
    co_await sleep(30ms);
    // Without the reset the tick would be due about 10 ms from here.
    ticker.reset();
    auto reset_at = Clock::now();
    co_await ticker.tick();
    EXPECT_GE(Clock::now() - reset_at, 40ms);
  });
}

TEST(WithTimeout, CancelsTheOperationWhenTheLimitPasses) {
  asio::io_context ctx;
  bool inner_cancelled = false;
  auto slow = [](bool* cancelled) -> asio::awaitable<int> {
    try {
      co_await sleep(5s);
    } catch (const std::system_error& e) {
      *cancelled = e.code() == asio::error::operation_aborted;
      // Rethrown so that the cancellation ends the coroutine instead of letting it return 1.
      throw;
    }
    co_return 1;
  };
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    auto started = Clock::now();
    auto r = co_await with_timeout(slow(&inner_cancelled), 20ms);
    EXPECT_EQ(r, std::nullopt);
    EXPECT_LT(Clock::now() - started, 1s);
  });
  EXPECT_TRUE(inner_cancelled);
}

TEST(WithTimeout, GivesTheValueOrTheErrorOfAQuickOperation) {
  asio::io_context ctx;
  auto quick = []() -> asio::awaitable<int> {
    co_await sleep(1ms);
    co_return 9;
  };
  auto failing = []() -> asio::awaitable<void> {
    co_await sleep(1ms);
    throw std::runtime_error("refused");
  };
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    EXPECT_EQ(co_await with_timeout(quick(), 5s), 9);
    auto started = Clock::now();
    bool threw = false;
    try {
      co_await with_timeout(failing(), 5s);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    EXPECT_TRUE(threw);
    // A failure must come through at once rather than after the 5 s limit.
    EXPECT_LT(Clock::now() - started, 1s);
    // For an awaitable<void> the result only tells whether it finished in time.
    EXPECT_FALSE(co_await with_timeout(sleep(1s), 10ms));
    EXPECT_TRUE(co_await with_timeout(sleep(1ms), 1s));
  });
}

// The time the watch reads true is added to the sleep; a watch that closes pauses no more.
TEST(SleepUnpaused, CountsOnlyTheTimeNotPaused) {
  struct Case {
    const char* name;
    bool paused_at_start;
    std::chrono::milliseconds pause_after;
    bool close_while_paused;
    std::chrono::milliseconds least;
    std::chrono::milliseconds most;
  };
  // The least time is the 60 ms sleep plus the pause: 120 + 60 = 180, or 30 + 120 + 30 = 180 when
  // the pause comes midway. Closing after 1 ms leaves little more than the sleep.
  const Case cases[] = {
      {"never paused", false, 0ms, false, 60ms, 500ms},
      {"paused from the start for 120 ms", true, 0ms, false, 180ms, 700ms},
      {"paused for 120 ms after 30 ms", false, 30ms, false, 180ms, 700ms},
      {"the watch closes while paused", true, 0ms, true, 60ms, 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    auto paused = std::make_optional(make_watch(c.paused_at_start));
    // A copy, so it outlives the reset of the pair that drops the sender below.
    auto receiver = paused->second;
    auto pause = [&]() -> asio::awaitable<void> {
      if (!c.paused_at_start) {
        if (c.pause_after == 0ms) co_return;
        co_await sleep(c.pause_after);
        paused->first.send(true);
      }
      co_await sleep(c.close_while_paused ? 1ms : 120ms);
      if (c.close_while_paused) {
        paused.reset();
        co_return;
      }
      paused->first.send(false);
    };
    asio::co_spawn(ctx, pause, asio::detached);
    run_coroutine(ctx, [&]() -> asio::awaitable<void> {
      auto started = Clock::now();
      co_await sleep_unpaused(60ms, receiver);
      const auto took = Clock::now() - started;
      EXPECT_GE(took, c.least);
      EXPECT_LT(took, c.most);
    });
  }
}

TEST(WithTimeout, APausedLimitLetsTheOperationFinish) {
  asio::io_context ctx;
  auto [pause_tx, pause_rx] = make_watch(true);
  auto slow = []() -> asio::awaitable<int> {
    co_await sleep(100ms);
    co_return 7;
  };
  run_coroutine(ctx, [&, rx = pause_rx]() -> asio::awaitable<void> {
    // The work takes 100 ms against a limit of 20 ms, so 7 can only come back because the watch
    // holds the limit still.
    EXPECT_EQ(co_await with_timeout(slow(), 20ms, rx), 7);
  });
  pause_tx.send(false);
  run_coroutine(ctx, [&, rx = pause_rx]() -> asio::awaitable<void> {
    EXPECT_EQ(co_await with_timeout(slow(), 20ms, rx), std::nullopt);
  });
}

}  // namespace
}  // namespace tarvo
