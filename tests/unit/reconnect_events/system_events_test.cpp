#include "app/reconnect/system_events.h"

#include "../platform_events/private_network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tarvo::reconnect {
namespace {

using namespace std::chrono_literals;
using test::ip;

TEST(StartReconnectListeners, RegistersBothAndReleasesTheirSendersWhenDropped) {
  auto channels = make_reconnect_channels();
  auto watcher = start_reconnect_listeners(channels.handle);
  ASSERT_TRUE(watcher);
  EXPECT_TRUE(watcher->network_registered());
  EXPECT_TRUE(watcher->resume_registered());

  // Only the listeners' clones keep the two channels open now.
  { auto dropped = std::move(channels.handle); }
  EXPECT_FALSE(channels.ends.network_generation.is_closed());
  EXPECT_FALSE(channels.ends.power_events.ended());
  watcher.reset();
  EXPECT_TRUE(channels.ends.network_generation.is_closed());
  EXPECT_TRUE(channels.ends.power_events.ended());
}

TEST(StartReconnectListeners, ANewDefaultRouteIsOneNewGeneration) {
  const auto why = test::run_in_private_network([] {
    auto channels = make_reconnect_channels();
    auto& generation = channels.ends.network_generation;
    auto watcher = start_reconnect_listeners(channels.handle);
    ASSERT_TRUE(watcher->network_registered());

    ASSERT_TRUE(test::add_veth_pair());
    ASSERT_EQ(ip({"addr", "add", "10.9.0.2/24", "dev", "v0"}), 0);
    ASSERT_EQ(ip({"route", "add", "default", "via", "10.9.0.1"}), 0);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (generation.borrow() == 0 && std::chrono::steady_clock::now() < deadline) {
      generation.wait_changed_blocking(100ms);
    }
    // The link and address events before the route, and the IPv6 events after it, leave the
    // snapshot as it was.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(generation.borrow(), 1u);
  });
  if (!why.empty()) GTEST_SKIP() << "no private network namespace: " << why;
}

}  // namespace
}  // namespace tarvo::reconnect
