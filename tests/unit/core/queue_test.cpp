/*
 * Exercises the queue from make_queue through blocking, coroutine and hook-driven use. Senders can
 * be copied, and the queue ends for the receiver once the strong senders are gone, or the receiver
 * has closed it, and the queued items are drained. A full queue makes try_send report Full and
 * makes the other sends wait. Receivers either wait for single items or install a ready hook and
 * empty the queue with take_all. The threaded tests check that no item is lost, repeated or
 * reordered within one producer.
 */
#include "core/oneshot.h"
#include "core/queue.h"

#include "run_coroutine.h"

#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::run_coroutine;

TEST(Queue, TrySendPastCapacityIsFullAndLeavesTheItem) {
  auto [tx, rx] = make_queue<std::string>(128);
  for (int i = 0; i < 128; ++i) {
    std::string item = "item " + std::to_string(i);
    ASSERT_EQ(tx.try_send(std::move(item)), SendStatus::Sent);
  }
  std::string last = "the 129th";
  // std::move is just a cast, so a refused item can stay with the caller; the same string is sent
  // again below once there is room.
  EXPECT_EQ(tx.try_send(std::move(last)), SendStatus::Full);
  EXPECT_EQ(last, "the 129th");

  EXPECT_EQ(rx.try_recv(), "item 0");
  EXPECT_EQ(tx.try_send(std::move(last)), SendStatus::Sent);
}

TEST(Queue, ClosedReceiverDrainsQueuedItemsThenEnds) {
  auto [tx, rx] = make_queue<int>(8);
  ASSERT_EQ(tx.try_send(1), SendStatus::Sent);
  ASSERT_EQ(tx.try_send(2), SendStatus::Sent);
  // Closing refuses new items but keeps the two already queued, so Ended is reported after both
  // have been taken.
  rx.close();

  int refused = 3;
  EXPECT_EQ(tx.try_send(std::move(refused)), SendStatus::Closed);
  EXPECT_FALSE(tx.send_blocking(4));
  EXPECT_TRUE(tx.is_closed());

  std::optional<int> out;
  EXPECT_EQ(rx.recv_blocking_for(10ms, out), RecvStatus::Item);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(rx.recv_blocking(), 2);
  EXPECT_EQ(rx.recv_blocking_for(10ms, out), RecvStatus::Ended);
  // out still held 1 from the earlier call, so this shows that the end clears it.
  EXPECT_EQ(out, std::nullopt);
}

TEST(Queue, EndsWhenTheLastStrongSenderIsGone) {
  auto [tx, rx] = make_queue<int>(8);
  // A weak sender does not keep the queue open by itself; it has to be upgraded while a strong one
  // still exists.
  WeakSender<int> weak = tx.downgrade();
  {
    auto clone = tx;
    ASSERT_EQ(clone.try_send(7), SendStatus::Sent);
  }
  std::optional<int> out;
  EXPECT_EQ(rx.recv_blocking_for(10ms, out), RecvStatus::Item);
  // The clone is gone but tx is alive, so the empty queue times out and does not end.
  EXPECT_EQ(rx.recv_blocking_for(10ms, out), RecvStatus::TimedOut);

  // The upgraded sender is a strong one: it keeps the queue open after tx is dropped, and its own
  // reset then ends the queue behind item 8.
  auto upgraded = weak.upgrade();
  ASSERT_TRUE(upgraded.has_value());
  { auto gone = std::move(tx); }
  ASSERT_EQ(upgraded->try_send(8), SendStatus::Sent);
  upgraded.reset();

  EXPECT_EQ(rx.recv_blocking(), 8);
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);
  EXPECT_FALSE(weak.upgrade().has_value());
}

TEST(Queue, DroppedReceiverClosesAndDestroysQueuedItems) {
  auto [tx, rx] = make_queue<std::shared_ptr<int>>(4);
  auto item = std::make_shared<int>(1);
  // The queue gets its own copy of the pointer, so the count goes from 1 to 2, and back to 1 when
  // the dropped receiver destroys the queued item.
  ASSERT_EQ(tx.try_send(std::shared_ptr<int>(item)), SendStatus::Sent);
  EXPECT_EQ(item.use_count(), 2);
  { auto gone = std::move(rx); }
  EXPECT_EQ(item.use_count(), 1);
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send_blocking(item));
}

TEST(Queue, BlockingSenderWaitsForRoom) {
  auto [tx, rx] = make_queue<int>(1);
  ASSERT_EQ(tx.try_send(1), SendStatus::Sent);
  std::atomic<bool> sent{false};
  std::thread producer([&, tx = tx]() mutable { sent = tx.send_blocking(2); });
  std::this_thread::sleep_for(30ms);
  // The one slot is taken by item 1, so the producer cannot finish before the receive below.
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(rx.recv_blocking(), 1);
  producer.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(rx.try_recv(), 2);
}

TEST(Queue, AsyncSendWaitsForRoomAndResumesOnItsOwnThread) {
  auto [tx, rx] = make_queue<int>(1);
  asio::io_context ctx;
  std::atomic<bool> second_sent{false};
  std::thread::id resumed_on;
  std::thread runner([&] {
    run_coroutine(ctx, [&]() -> asio::awaitable<void> {
      EXPECT_TRUE(co_await tx.send(1));
      EXPECT_TRUE(co_await tx.send(2));
      resumed_on = std::this_thread::get_id();
      second_sent = true;
    });
  });
  std::this_thread::sleep_for(40ms);
  EXPECT_FALSE(second_sent.load());
  // The slot is freed from this thread, yet the coroutine has to resume on the thread that runs
  // ctx.
  EXPECT_EQ(rx.recv_blocking(), 1);
  // Read before the join, because a joined thread object no longer has the id of its thread.
  std::thread::id runner_id = runner.get_id();
  runner.join();
  EXPECT_TRUE(second_sent.load());
  EXPECT_EQ(resumed_on, runner_id);
  EXPECT_EQ(rx.try_recv(), 2);
}

TEST(Queue, AsyncSendReturnsFalseWhenTheReceiverGoes) {
  auto [tx, rx] = make_queue<int>(1);
  ASSERT_EQ(tx.try_send(1), SendStatus::Sent);
  asio::io_context ctx;
  // Starts empty so that a send that never completed is not mistaken for one that returned false.
  std::optional<bool> result;
  std::thread runner([&] {
    run_coroutine(ctx, [&]() -> asio::awaitable<void> { result = co_await tx.send(2); });
  });
  std::this_thread::sleep_for(20ms);
  { auto gone = std::move(rx); }
  runner.join();
  EXPECT_EQ(result, false);
}

TEST(Queue, AsyncRecvCancelledByATimerLeavesTheQueueUsable) {
  using namespace asio::experimental::awaitable_operators;
  auto [tx, rx] = make_queue<int>(4);
  asio::io_context ctx;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(ctx, 20ms);
    auto started = std::chrono::steady_clock::now();
    auto recv = rx.recv();
    auto expiry = timer.async_wait(asio::use_awaitable);
    auto race = std::move(recv) || std::move(expiry);
    auto winner = co_await std::move(race);
    // Index 1 is the timer, the second operand of the race. The recv is cancelled with it.
    EXPECT_EQ(winner.index(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // Were the cancelled recv still registered, it could take this item and leave the new recv
    // waiting.
    EXPECT_EQ(tx.try_send(5), SendStatus::Sent);
    EXPECT_EQ(co_await rx.recv(), 5);
  });
}

// The item arrives after the other branch of the race has already won, in the same turn of the
// loop: the losing recv must leave it queued.
TEST(Queue, RecvThatLosesARaceAfterItsWakeLeavesTheItemQueued) {
  using namespace asio::experimental::awaitable_operators;
  auto [tx, rx] = make_queue<int>(4);
  auto [stop_tx, stop_rx] = make_oneshot<int>();
  asio::io_context ctx;
  std::optional<std::size_t> winner;
  asio::co_spawn(
      ctx,
      [&]() -> asio::awaitable<void> {
        auto recv = rx.recv();
        auto stop = stop_rx.get();
        auto race = std::move(recv) || std::move(stop);
        winner = (co_await std::move(race)).index();
      },
      asio::detached);
  asio::post(ctx, [&, stop_tx = std::move(stop_tx)]() mutable {
    // The stop goes first so that it wins the race. The item follows in the same handler, before
    // the coroutine can run again.
    stop_tx.send(0);
    EXPECT_EQ(tx.try_send(7), SendStatus::Sent);
  });
  ctx.run();
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(rx.try_recv(), 7);
}

TEST(Queue, ManyProducerThreadsDeliverEveryItemInOrderPerProducer) {
  constexpr int kProducers = 8;
  constexpr int kEach = 2000;
  auto [tx, rx] = make_queue<std::pair<int, int>>(16);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each producer owns a copy of tx, and the original is dropped after the loop, so the queue
    // ends when the last producer returns. Without that drop the receiving loop would never
    // finish.
    producers.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kEach; ++i) {
        std::pair<int, int> item{p, i};
        // Even items wait for room and odd ones retry, so both ways of sending compete for the 16
        // slots. The retry relies on Full leaving the item in place.
        if (i % 2 == 0) {
          ASSERT_TRUE(tx.send_blocking(item));
        } else {
          while (tx.try_send(std::move(item)) == SendStatus::Full) std::this_thread::yield();
        }
      }
    });
  }
  { auto last_local = std::move(tx); }

  asio::io_context ctx;
  std::vector<int> next(kProducers, 0);
  int total = 0;
  run_coroutine(ctx, [&]() -> asio::awaitable<void> {
    while (auto item = co_await rx.recv()) {
      // next holds the index expected from each producer, so a gap, a repeat or a swap shows up
      // here. Order between producers is not checked.
      EXPECT_EQ(item->second, next[item->first]);
      next[item->first] = item->second + 1;
      ++total;
    }
  });
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, kProducers * kEach);
}

TEST(Queue, ReadyHookTellsOfAnItemInTheEmptyQueueAndOfTheEnd) {
  auto [tx, rx] = make_queue<int>(8);
  int calls = 0;
  rx.set_ready_hook([&calls] { ++calls; });
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(tx.try_send(1), SendStatus::Sent);
  // The queue already holds an item, so this one makes no call: the hook tells of the change from
  // empty to not empty, not of each item.
  ASSERT_TRUE(tx.send_blocking(2));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rx.take_all(), (std::deque<int>{1, 2}));
  EXPECT_TRUE(rx.take_all().empty());
  // take_all has emptied the queue, so this item counts as a first one again.
  ASSERT_EQ(tx.try_send(3), SendStatus::Sent);
  EXPECT_EQ(calls, 2);
  // Items are still waiting: the end needs no call of its own.
  { auto gone = std::move(tx); }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rx.take_all(), (std::deque<int>{3}));
  EXPECT_TRUE(rx.ended());
}

TEST(Queue, ReadyHookIsCalledAtOnceForWhatAlreadyHappenedAndNeverOnceRemoved) {
  auto [tx, rx] = make_queue<int>(8);
  ASSERT_EQ(tx.try_send(1), SendStatus::Sent);
  int calls = 0;
  // The item came before the hook, so the hook is called during the set; otherwise nothing would
  // announce that item.
  rx.set_ready_hook([&calls] { ++calls; });
  EXPECT_EQ(calls, 1);
  rx.take_all();
  // An empty function removes the hook, so the next send goes unannounced.
  rx.set_ready_hook({});
  ASSERT_EQ(tx.try_send(2), SendStatus::Sent);
  EXPECT_EQ(calls, 1);
  rx.take_all();
  // The queue is empty and still open, so there is nothing to report yet. The next call comes from
  // the end, when tx is dropped.
  rx.set_ready_hook([&calls] { ++calls; });
  EXPECT_EQ(calls, 1);
  { auto gone = std::move(tx); }
  EXPECT_EQ(calls, 2);

  auto [tx2, rx2] = make_queue<int>(8);
  { auto gone = std::move(tx2); }
  int ended_calls = 0;
  // The end came before the hook, and it too is reported at once.
  rx2.set_ready_hook([&ended_calls] { ++ended_calls; });
  EXPECT_EQ(ended_calls, 1);
}

// A consumer woken only by the hook and taking everything each time, as the window's feed is.
TEST(Queue, AConsumerWokenOnlyByTheHookMissesNothingFromManyThreads) {
  constexpr int kProducers = 8;
  constexpr int kEach = 5000;
  // With no capacity limit, the producers can expect Sent from every try_send.
  auto [tx, rx] = make_queue<std::pair<int, int>>(kUnbounded);
  std::mutex mutex;
  std::condition_variable woken;
  int pending_wakes = 0;
  rx.set_ready_hook([&] {
    // The hook runs on sending threads too, so the counter needs the lock. Counting, and not just
    // notifying, keeps a wake that comes while the consumer is busy.
    std::lock_guard lock(mutex);
    ++pending_wakes;
    woken.notify_one();
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kEach; ++i) ASSERT_EQ(tx.try_send({p, i}), SendStatus::Sent);
    });
  }
  { auto last_local = std::move(tx); }

  std::vector<int> next(kProducers, 0);
  int total = 0;
  while (!rx.ended()) {
    {
      std::unique_lock lock(mutex);
      // The time limit makes a missed wake fail the test instead of hanging it.
      ASSERT_TRUE(woken.wait_for(lock, 5s, [&] { return pending_wakes > 0; }));
      // Several calls may merge into one wake, since take_all fetches everything. The reset comes
      // before the take, so that a call made during it still causes another round.
      pending_wakes = 0;
    }
    for (const auto& [p, i] : rx.take_all()) {
      EXPECT_EQ(i, next[p]);
      next[p] = i + 1;
      ++total;
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, kProducers * kEach);
}

}  // namespace
}  // namespace tarvo
