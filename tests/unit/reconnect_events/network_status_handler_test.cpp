/*
 * Checks how two network snapshots are compared and how NetworkStatusHandler turns the result into
 * a generation counter on a watch channel. A new network advances the counter, a change of level
 * alone wakes the receiver with the same number, and an identical snapshot sends nothing. The
 * handler reads one snapshot when it is constructed and one for each event, so scripts need an
 * entry for the start and one per step. The last tests cover events from several threads and the
 * lifetime of the handler's sender.
 */
#include "app/reconnect/network_status_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace tarvo::reconnect {
namespace {

using platform::NetworkSnapshot;
using Snapshot = std::optional<NetworkSnapshot>;

// Only the first byte of each id varies, so two snapshots have equal ids exactly when both
// arguments match.
NetworkSnapshot snap(std::uint8_t adapter, std::uint8_t network, std::uint32_t level) {
  return {{adapter, 0, 0, 0}, {network, 1, 2, 3}, level};
}

struct CompareCase {
  const char* name;
  Snapshot last;
  Snapshot now;
  SnapshotChange expected;
};

TEST(CompareSnapshots, DecidesByIdsThenLevel) {
  // The ids decide first: when the adapter and the level both differ, the result is NewGeneration.
  // A missing snapshot on either side, or on both, also counts as a new generation, since nothing
  // shows that the network stayed the same.
  const std::vector<CompareCase> cases = {
      {"identical", snap(1, 1, 3), snap(1, 1, 3), SnapshotChange::None},
      {"level rises", snap(1, 1, 2), snap(1, 1, 3), SnapshotChange::LevelOnly},
      {"level falls to none", snap(1, 1, 3), snap(1, 1, 0), SnapshotChange::LevelOnly},
      {"other network, same adapter", snap(1, 1, 3), snap(1, 2, 3), SnapshotChange::NewGeneration},
      {"other adapter, same network", snap(1, 1, 3), snap(2, 1, 3), SnapshotChange::NewGeneration},
      {"other adapter and level", snap(1, 1, 3), snap(2, 1, 1), SnapshotChange::NewGeneration},
      {"last unreadable", std::nullopt, snap(1, 1, 3), SnapshotChange::NewGeneration},
      {"now unreadable", snap(1, 1, 3), std::nullopt, SnapshotChange::NewGeneration},
      {"both unreadable", std::nullopt, std::nullopt, SnapshotChange::NewGeneration},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_snapshots(c.last, c.now), c.expected) << c.name;
}

TEST(CompareSnapshots, IdsOfDifferentLengthDiffer) {
  NetworkSnapshot longer = snap(1, 1, 3);
  // The extra byte is zero and the rest is equal, so a comparison of only the common length would
  // wrongly find the ids the same.
  longer.network_id.push_back(0);
  EXPECT_EQ(compare_snapshots(snap(1, 1, 3), longer), SnapshotChange::NewGeneration);
}

// Hands out the scripted snapshots in order; an empty entry is a failed read.
class ScriptedSource {
 public:
  explicit ScriptedSource(std::deque<Snapshot> script) : script_(std::move(script)) {}

  Result<NetworkSnapshot> operator()() {
    // Needs an entry for each read, because front() on an empty deque is undefined.
    Snapshot next = script_.front();
    script_.pop_front();
    if (!next) return AppError::message("no internet connection profile");
    return *next;
  }

 private:
  std::deque<Snapshot> script_;
};

// One event: the snapshot it reads, the generation expected afterwards, and whether the receiver
// should be woken.
struct Step {
  Snapshot event;
  std::uint64_t generation;
  bool woken;
};

void run_script(Snapshot first, const std::vector<Step>& steps) {
  auto [tx, rx] = make_watch<std::uint64_t>(0);
  std::deque<Snapshot> script{first};
  for (const auto& s : steps) script.push_back(s.event);
  // Shared, so that copies of the callable still draw from one script.
  auto source = std::make_shared<ScriptedSource>(script);
  NetworkStatusHandler handler(tx, [source] { return (*source)(); });
  EXPECT_FALSE(rx.has_changed()) << "the first snapshot sends nothing";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    handler.on_status_changed();
    EXPECT_EQ(rx.has_changed(), steps[i].woken) << "event " << i;
    // Also marks the value as seen. Without that, has_changed() would stay true and the next quiet
    // event would look like a wake.
    EXPECT_EQ(rx.borrow_and_update(), steps[i].generation) << "event " << i;
  }
}

TEST(NetworkStatusHandler, AdvancesWakesOrStaysQuietAsTheSnapshotsSay) {
  // The drop from level 3 to 2 wakes the receiver with generation 0 again. Two failed reads in a
  // row count as two changes, 3 and 4, and the return of the known network is a further one, 5.
  run_script(snap(1, 1, 3), {
                                {snap(1, 1, 3), 0, false},  // the network it started on
                                {snap(1, 1, 2), 0, true},   // constrained: level only
                                {snap(1, 1, 2), 0, false},
                                {snap(1, 2, 2), 1, true},  // another Wi-Fi on the same adapter
                                {snap(3, 2, 2), 2, true},  // the same network, another adapter
                                {std::nullopt, 3, true},   // all networks gone
                                {std::nullopt, 4, true},
                                {snap(3, 2, 2), 5, true},  // back: a change after an invalid state
                                {snap(3, 2, 3), 5, true},
                                {snap(3, 2, 3), 5, false},
                            });
}

TEST(NetworkStatusHandler, AnUnreadableFirstSnapshotMakesTheFirstEventAChange) {
  run_script(std::nullopt, {{snap(1, 1, 3), 1, true}, {snap(1, 1, 3), 1, false}});
}

TEST(NetworkStatusHandler, ConcurrentEventsCompareOneAtATime) {
  auto [tx, rx] = make_watch<std::uint64_t>(0);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<std::uint8_t> network{0};
  NetworkStatusHandler handler(tx, [&]() -> Result<NetworkSnapshot> {
    // A count other than 0 means another thread is inside the reader. The sleep below widens the
    // window, so reads that were not serialised would be likely to overlap.
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    inside.fetch_sub(1);
    // The constructor takes network 0 and the 40 events take 1 to 40, well within the byte, so no
    // id comes up twice.
    return snap(1, network.fetch_add(1), 3);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) handler.on_status_changed();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Every snapshot names a new network, so each of the 40 events is one generation.
  EXPECT_EQ(rx.borrow(), 40u);
}

TEST(NetworkStatusHandler, DroppingTheHandlerDropsItsSender) {
  auto [tx, rx] = make_watch<std::uint64_t>(0);
  auto handler = std::make_unique<NetworkStatusHandler>(
      tx, []() -> Result<NetworkSnapshot> { return snap(1, 1, 3); });
  { auto unused = std::move(tx); }
  // The test's own sender is gone by now, so the handler's clone alone keeps the channel open.
  EXPECT_FALSE(rx.is_closed());
  handler.reset();
  EXPECT_TRUE(rx.is_closed());
}

}  // namespace
}  // namespace tarvo::reconnect
