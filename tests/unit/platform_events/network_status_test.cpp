/*
 * Tests network_snapshot and NetworkStatusWatch against real kernel state, which ip(8) builds in a
 * private network namespace. The test bodies run on a thread inside that namespace, change links,
 * addresses and routes step by step, and compare the snapshot or count the watch's calls after a
 * step. When the namespace cannot be made, the reason comes back as text and the test is skipped.
 */
#include "platform/network_status.h"

#include "private_network.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;
using test::ip;

// Must stand in the test function itself and not in the body passed to the namespace thread,
// because GTEST_SKIP returns from the function that contains it.
#define SKIP_WITHOUT_PRIVATE_NETWORK(why) \
  if (!(why).empty()) GTEST_SKIP() << "no private network namespace: " << (why)

// The interface index as four bytes, lowest first: index 258 gives 2, 1, 0, 0. Call it inside the
// namespace, since the index is looked up in that of the calling thread.
std::vector<std::uint8_t> index_bytes(const char* name) {
  const unsigned index = ::if_nametoindex(name);
  return {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
          static_cast<std::uint8_t>(index >> 16), static_cast<std::uint8_t>(index >> 24)};
}

std::vector<std::uint8_t> ipv4_network(std::vector<std::uint8_t> gateway, std::uint8_t length,
                                       std::vector<std::uint8_t> prefix) {
  std::vector<std::uint8_t> id{AF_INET};
  id.insert(id.end(), gateway.begin(), gateway.end());
  id.push_back(length);
  id.insert(id.end(), prefix.begin(), prefix.end());
  return id;
}

NetworkSnapshot read_snapshot() {
  auto s = network_snapshot();
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After
  // a failure the test goes on with an empty snapshot.
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().full_form());
  return s.ok() ? *s : NetworkSnapshot{};
}

TEST(NetworkSnapshot, FollowsTheDefaultRouteItsGatewayAndAddresses) {
  const auto why = test::run_in_private_network([] {
    EXPECT_EQ(read_snapshot(), NetworkSnapshot{}) << "no default route: no adapter, level 0";
    ASSERT_TRUE(test::add_veth_pair());
    ASSERT_EQ(ip({"addr", "add", "10.9.0.2/24", "dev", "v0", "scope", "link"}), 0);
    ASSERT_EQ(ip({"route", "add", "default", "via", "10.9.0.1", "dev", "v0"}), 0);
    const NetworkSnapshot local_only = read_snapshot();
    EXPECT_EQ(local_only.adapter_id, index_bytes("v0"));
    EXPECT_EQ(local_only.network_id, ipv4_network({10, 9, 0, 1}, 24, {10, 9, 0, 0}));
    EXPECT_EQ(local_only.connectivity_level, 1u) << "no global address yet";

    ASSERT_EQ(ip({"addr", "add", "172.20.5.9/16", "dev", "v0"}), 0);
    const NetworkSnapshot global = read_snapshot();
    EXPECT_EQ(global.adapter_id, local_only.adapter_id);
    EXPECT_EQ(global.network_id, local_only.network_id);
    EXPECT_EQ(global.connectivity_level, 3u);

    ASSERT_EQ(ip({"route", "replace", "default", "via", "172.20.0.1", "dev", "v0"}), 0);
    EXPECT_EQ(read_snapshot().network_id, ipv4_network({172, 20, 0, 1}, 16, {172, 20, 0, 0}));

    // A second default route with a better metric on the other interface takes over.
    ASSERT_EQ(ip({"addr", "add", "10.7.0.2/24", "dev", "v1"}), 0);
    ASSERT_EQ(ip({"route", "del", "default"}), 0);
    ASSERT_EQ(ip({"route", "add", "default", "via", "172.20.0.1", "dev", "v0", "metric", "50"}), 0);
    // The lower metric wins, so 10 on v1 beats 50 on v0.
    ASSERT_EQ(ip({"route", "add", "default", "via", "10.7.0.1", "dev", "v1", "metric", "10"}), 0);
    const NetworkSnapshot other = read_snapshot();
    EXPECT_EQ(other.adapter_id, index_bytes("v1"));
    EXPECT_EQ(other.network_id, ipv4_network({10, 7, 0, 1}, 24, {10, 7, 0, 0}));
  });
  SKIP_WITHOUT_PRIVATE_NETWORK(why);
}

TEST(NetworkSnapshot, TakesIpv6OnlyWithoutAnIpv4DefaultRoute) {
  const auto why = test::run_in_private_network([] {
    ASSERT_TRUE(test::add_veth_pair());
    // nodad skips duplicate address detection, during which the address would be tentative and not
    // yet usable.
    ASSERT_EQ(ip({"-6", "addr", "add", "2001:db8:5::2/64", "dev", "v0", "nodad"}), 0);
    ASSERT_EQ(ip({"-6", "route", "add", "default", "via", "2001:db8:5::1", "dev", "v0"}), 0);
    const NetworkSnapshot v6 = read_snapshot();
    std::vector<std::uint8_t> gateway{0x20, 0x01, 0x0d, 0xb8, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::vector<std::uint8_t> expected{AF_INET6};
    expected.insert(expected.end(), gateway.begin(), gateway.end());
    expected.push_back(64);
    expected.insert(expected.end(), {0x20, 0x01, 0x0d, 0xb8, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(v6.adapter_id, index_bytes("v0"));
    EXPECT_EQ(v6.network_id, expected);
    EXPECT_EQ(v6.connectivity_level, 3u);

    ASSERT_EQ(ip({"addr", "add", "10.9.0.2/24", "dev", "v1"}), 0);
    ASSERT_EQ(ip({"route", "add", "default", "via", "10.9.0.1", "metric", "900"}), 0);
    const NetworkSnapshot v4 = read_snapshot();
    EXPECT_EQ(v4.adapter_id, index_bytes("v1"));
    EXPECT_EQ(v4.network_id, ipv4_network({10, 9, 0, 1}, 24, {10, 9, 0, 0}));
  });
  SKIP_WITHOUT_PRIVATE_NETWORK(why);
}

// Counts the watch's calls and lets the test wait for the next one.
struct CallCounter {
  void hit() {
    std::lock_guard lock(mutex);
    ++calls;
    cv.notify_all();
  }
  bool wait_beyond(int seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // Compares with a count taken earlier, so a call that came between taking it and waiting is
    // not missed.
    return cv.wait_for(lock, limit, [&] { return calls > seen; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }

  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
};

TEST(NetworkStatusWatch, ReportsLinkAddressAndRouteChangesUntilDestroyed) {
  const auto why = test::run_in_private_network([] {
    // Declared before the watch, whose callback refers to it, so that it is destroyed after the
    // watch.
    CallCounter counter;
    auto watch = NetworkStatusWatch::start([&] { counter.hit(); });
    ASSERT_TRUE(watch.ok()) << watch.error().full_form();

    ASSERT_TRUE(test::add_veth_pair());
    EXPECT_TRUE(counter.wait_beyond(0, 2s)) << "link change";
    // Let the burst of link events settle before each step.
    std::this_thread::sleep_for(100ms);
    int seen = counter.count();
    ASSERT_EQ(ip({"addr", "add", "10.9.0.2/24", "dev", "v0"}), 0);
    EXPECT_TRUE(counter.wait_beyond(seen, 2s)) << "address change";
    std::this_thread::sleep_for(100ms);
    seen = counter.count();
    ASSERT_EQ(ip({"route", "add", "default", "via", "10.9.0.1"}), 0);
    EXPECT_TRUE(counter.wait_beyond(seen, 2s)) << "route change";

    // Moved into an optional so that the watch can be destroyed at a chosen point, before the test
    // ends.
    std::optional<NetworkStatusWatch> stopped(std::move(*watch));
    stopped.reset();
    // Counted after the destruction, so calls made before it do not matter and any further one is
    // a failure.
    seen = counter.count();
    ASSERT_EQ(ip({"route", "replace", "default", "via", "10.9.0.254"}), 0);
    EXPECT_FALSE(counter.wait_beyond(seen, 300ms)) << "called after it was destroyed";
  });
  SKIP_WITHOUT_PRIVATE_NETWORK(why);
}

}  // namespace
}  // namespace tarvo::platform
