/*
 * Feeds sequences of power broadcast types to on_power_broadcast and counts the messages left in
 * the queue, where only type 18 may leave one.
 */
#include "app/reconnect/power_broadcast.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::reconnect {
namespace {

struct BroadcastCase {
  const char* name;
  std::vector<std::uint32_t> types;
  std::size_t queued;
};

TEST(OnPowerBroadcast, OffersOneMessageOnlyForTheAutomaticResume) {
  const std::vector<BroadcastCase> cases = {
      {"automatic resume", {18}, 1},         {"suspend", {4}, 0},
      {"resume by a user", {7}, 0},          {"power source change", {10}, 0},
      {"power setting change", {0x8013}, 0}, {"two resumes close together", {18, 18}, 1},
      {"suspend, then resume", {4, 18}, 1},
  };
  for (const auto& c : cases) {
    // The queue holds one message and is read only after the last broadcast, so of {18, 18} the
    // second finds it full.
    auto [tx, rx] = make_queue<PowerEvent>(1);
    for (auto type : c.types) on_power_broadcast(tx, type);
    std::size_t queued = 0;
    while (rx.try_recv()) ++queued;
    EXPECT_EQ(queued, c.queued) << c.name;
  }
}

}  // namespace
}  // namespace tarvo::reconnect
