/*
 * Checks the one-shot channel, whose two ends may live on different threads. A value or the loss
 * of the sender ends the receiver's wait, blocking or in a coroutine, and dropping the receiver
 * ends the sender's wait on closed().
 */
#include "core/oneshot.h"

#include "run_coroutine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::run_coroutine;

TEST(Oneshot, DeliversTheValueAcrossThreads) {
  auto [tx, rx] = make_oneshot<std::string>();
  std::thread sender([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("reply")); });
  EXPECT_EQ(rx.get_blocking(), "reply");
  sender.join();
}

TEST(Oneshot, SenderDroppedWithoutSendingGivesNothing) {
  {
    auto [tx, rx] = make_oneshot<int>();
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.get_blocking(), std::nullopt);
  }
  auto [tx, rx] = make_oneshot<int>();
  std::optional<int> out = 1;
  // The sender is alive but silent, which must be told apart from a dropped one.
  EXPECT_EQ(rx.get_blocking_for(10ms, out), RecvStatus::TimedOut);

  asio::io_context ctx;
  std::thread dropper([tx = std::move(tx)]() mutable {
    // The delay lets the coroutine start waiting first, so that the drop has to wake it.
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(tx);
  });
  run_coroutine(ctx,
                [&]() -> asio::awaitable<void> { EXPECT_EQ(co_await rx.get(), std::nullopt); });
  dropper.join();
}

TEST(Oneshot, ClosedFiresWhenTheReceiverIsDropped) {
  auto [tx, rx] = make_oneshot<int>();
  EXPECT_FALSE(tx.is_closed());
  asio::io_context ctx;
  std::thread dropper([rx = std::move(rx)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(rx);
  });
  run_coroutine(ctx, [&]() -> asio::awaitable<void> { co_await tx.closed(); });
  dropper.join();
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(3));
}

}  // namespace
}  // namespace tarvo
