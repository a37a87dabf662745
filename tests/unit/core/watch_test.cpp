/*
 * Pins down how a watch tells its receivers about news. A send counts as a change even if the
 * value is equal, because what a receiver tracks is the version it last saw. changed(),
 * wait_changed_blocking() and borrow_and_update() mark the current version seen. When the last
 * sender goes, waiting ends with false, though an unseen value is reported first.
 */
#include "core/oneshot.h"
#include "core/watch.h"

#include "run_coroutine.h"

#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::run_coroutine;

TEST(Watch, SendingAnEqualValueStillWakesReceivers) {
  auto [tx, rx] = make_watch<int>(5);
  EXPECT_FALSE(rx.has_changed());
  tx.send(5);
  EXPECT_TRUE(rx.has_changed());
  // Returning true also marks the version seen, which is why the next check is false.
  EXPECT_TRUE(rx.wait_changed_blocking(0ms));
  EXPECT_FALSE(rx.has_changed());

  asio::io_context ctx;
  // The thread gets its own sender, and its delay makes it likely that changed() is already
  // waiting when the value is sent.
  std::thread sender([tx = tx] {
    std::this_thread::sleep_for(20ms);
    tx.send(5);
  });
  run_coroutine(ctx, [&]() -> asio::awaitable<void> { EXPECT_TRUE(co_await rx.changed()); });
  sender.join();
  EXPECT_EQ(rx.borrow(), 5);
}

TEST(Watch, SendIfModifiedWakesOnlyWhenItChangedTheValue) {
  auto [tx, rx] = make_watch<int>(1);
  // The comma expression changes the value and then reports true. Here v is 1, so the other branch
  // returns false and nothing is announced.
  EXPECT_FALSE(tx.send_if_modified([](int& v) { return v == 2 ? (v = 3, true) : false; }));
  EXPECT_FALSE(rx.has_changed());
  EXPECT_FALSE(rx.wait_changed_blocking(20ms));

  EXPECT_TRUE(tx.send_if_modified([](int& v) { return v == 1 ? (v = 3, true) : false; }));
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(rx.borrow_and_update(), 3);
  EXPECT_FALSE(rx.has_changed());

  tx.send_modify([](int& v) { v += 1; });
  EXPECT_EQ(rx.borrow_and_update(), 4);
}

TEST(Watch, DroppingTheLastSenderEndsChanged) {
  auto [tx, rx] = make_watch<int>(0);
  auto clone = tx;
  clone.send(1);
  { auto gone = std::move(clone); }
  EXPECT_FALSE(rx.is_closed());

  asio::io_context ctx;
  // Moves the last sender into the thread; mutable lets the body move it on and destroy it.
  std::thread closer([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(tx);
  });
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    EXPECT_TRUE(co_await rx.changed());  // the value sent before the close is still news
    EXPECT_FALSE(co_await rx.changed());
  });
  closer.join();
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(rx.borrow(), 1);
  // No time limit is given, so this would hang if the close did not end the wait.
  EXPECT_FALSE(rx.wait_changed_blocking());
}

// The change arrives after the other branch of the race has already won, in the same turn of
// the loop: the losing changed() must leave it unseen.
TEST(Watch, ChangedThatLosesARaceAfterItsWakeLeavesTheChangeUnseen) {
  using namespace asio::experimental::awaitable_operators;
  auto [tx, rx] = make_watch<int>(0);
  auto [stop_tx, stop_rx] = make_oneshot<int>();
  asio::io_context ctx;
  std::optional<std::size_t> winner;
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        auto changed = rx.changed();
        auto stop = stop_rx.get();
        auto race = std::move(changed) || std::move(stop);
        winner = (co_await std::move(race)).index();
      },
      asio::detached);
  // Queued behind the coroutine, so the race is already waiting. Both sends happen in one handler
  // with stop first, which makes branch 1 the winner.
  asio::post(ctx, [&, stop_tx = std::move(stop_tx)]() mutable {
    stop_tx.send(0);
    tx.send(1);
  });
  ctx.run();
  EXPECT_EQ(winner, 1u);
  EXPECT_TRUE(rx.has_changed());
}

TEST(Watch, OnChangeRunsAfterEachSendAndTheCloseUntilUnsubscribed) {
  auto [tx, rx] = make_watch<int>(0);
  std::atomic<int> calls{0};
  auto keep = tx;
  {
    Subscription sub = rx.on_change([&] { ++calls; });
    tx.send(0);
    tx.send_modify([](int& v) { ++v; });
    EXPECT_FALSE(tx.send_if_modified([](int&) { return false; }));
    EXPECT_EQ(calls.load(), 2);
    { auto gone = std::move(tx); }  // another sender is left: not a close
    EXPECT_EQ(calls.load(), 2);
    keep.send(9);
    EXPECT_EQ(calls.load(), 3);
  }
  keep.send(10);
  EXPECT_EQ(calls.load(), 3);

  // The count stands at 3; once keep is gone no sender is left, and the close brings the fourth
  // call.
  Subscription on_close = rx.on_change([&] { ++calls; });
  { auto gone = std::move(keep); }
  EXPECT_EQ(calls.load(), 4);
}

TEST(Watch, EachReceiverCopyKeepsItsOwnSeenVersion) {
  auto [tx, rx] = make_watch<int>(0);
  EXPECT_EQ(tx.receiver_count(), 1u);
  auto copy = rx;
  // Subscribed before the send, so the 1 is news to it; a receiver subscribed after the send
  // starts with that value seen.
  auto late = tx.subscribe();
  EXPECT_EQ(tx.receiver_count(), 3u);
  tx.send(1);
  EXPECT_EQ(rx.borrow_and_update(), 1);
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE(copy.has_changed());
  EXPECT_TRUE(late.has_changed());
  auto after = tx.subscribe();
  EXPECT_FALSE(after.has_changed());
  EXPECT_EQ(tx.borrow(), 1);
}

}  // namespace
}  // namespace tarvo
