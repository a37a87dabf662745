/*
 * Exercises AsyncMutex through its guards: the lock stays held while some guard owns it, whichever
 * thread destroys that guard. The coroutine tests run on a local io_context, where lock() suspends
 * until a release wakes it. The races pair lock() with another awaitable to show that a waiter
 * that gives up neither keeps the lock nor swallows a wake.
 */
#include "core/async_mutex.h"
#include "core/oneshot.h"

#include "run_coroutine.h"

#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::run_coroutine;

TEST(AsyncMutex, TryLockIsExclusiveUntilTheGuardGoes) {
  AsyncMutex m;
  auto first = m.try_lock();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(m.try_lock().has_value());
  AsyncMutex::Guard moved = std::move(*first);
  // Ownership has gone to moved, so destroying the moved-from guard must not unlock.
  first.reset();
  EXPECT_FALSE(m.try_lock().has_value());
  { auto gone = std::move(moved); }
  EXPECT_TRUE(m.try_lock().has_value());
}

TEST(AsyncMutex, GuardReleasedOnAnotherThreadWakesTheWaiterOnItsOwnThread) {
  AsyncMutex m;
  auto held = m.try_lock();
  ASSERT_TRUE(held.has_value());
  std::thread releaser([guard = std::move(*held)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(guard);
  });
  // The owning guard now lives in the thread's closure; this clears just the moved-from shell.
  held.reset();
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    auto me = std::this_thread::get_id();
    auto guard = co_await m.lock();
    EXPECT_EQ(std::this_thread::get_id(), me);
    EXPECT_FALSE(m.try_lock().has_value());
  });
  releaser.join();
  EXPECT_TRUE(m.try_lock().has_value());
}

TEST(AsyncMutex, CancelledWaiterDoesNotTakeTheNextRelease) {
  using namespace asio::experimental::awaitable_operators;
  AsyncMutex m;
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    std::optional<AsyncMutex::Guard> held = m.try_lock();
    asio::steady_timer timer(ctx, 10ms);
    auto lock = m.lock();
    auto expiry = timer.async_wait(asio::use_awaitable);
    auto race = std::move(lock) || std::move(expiry);
    auto winner = co_await std::move(race);
    EXPECT_EQ(winner.index(), 1u);
    // If the cancelled waiter were still queued, this release could go to it and the try_lock
    // below would fail.
    held.reset();
    EXPECT_TRUE(m.try_lock().has_value());
    auto again = co_await m.lock();
  });
}

// The first waiter is woken by the release but loses its race in the same turn of the loop; the
// wake must reach the second waiter.
TEST(AsyncMutex, WaiterThatLosesARaceAfterItsWakePassesTheLockOn) {
  using namespace asio::experimental::awaitable_operators;
  AsyncMutex m;
  std::optional<AsyncMutex::Guard> held = m.try_lock();
  auto [stop_tx, stop_rx] = make_oneshot<int>();
  asio::io_context ctx;
  std::optional<std::size_t> first_winner;
  bool second_locked = false;
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        auto lock = m.lock();
        auto stop = stop_rx.get();
        auto race = std::move(lock) || std::move(stop);
        first_winner = (co_await std::move(race)).index();
      },
      asio::detached);
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await m.lock();
        second_locked = true;
      },
      asio::detached);
  asio::post(ctx, [&, stop_tx = std::move(stop_tx)]() mutable {
    // Stop is sent before the release so that index 1 wins; inside one handler, neither coroutine
    // can run between the two.
    stop_tx.send(0);
    held.reset();
  });
  // The time limit turns a lost wake into a failed check instead of a hang.
  ctx.run_for(2s);
  EXPECT_EQ(first_winner, 1u);
  EXPECT_TRUE(second_locked);
}

}  // namespace
}  // namespace tarvo
