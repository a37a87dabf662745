/*
 * Starts the real network and resume listeners on fresh channels and checks what reaches the
 * receiving ends. Network changes are made in a private namespace, and sleep signals come from a
 * fake logind on a private system bus, so the host's own state is not touched by either. The
 * resume listener logs which source it chose, and the tests wait for that record before they send
 * signals or judge the choice.
 */
#include "app/reconnect/system_events.h"

#include "../platform_events/private_network.h"
#include "private_bus.h"
#include "support/log_call_site.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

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
  // The watcher owns the last senders, so destroying it must close both channels.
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
    // A wake may carry a change of level only, so the loop tests the value itself and waits again
    // in slices of 100 ms.
    while (generation.borrow() == 0 && std::chrono::steady_clock::now() < deadline) {
      generation.wait_changed_blocking(100ms);
    }
    // The link and address events before the route, and the IPv6 events after it, leave the
    // snapshot as it was.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(generation.borrow(), 1u);
  });
  // The reason is empty when the body ran; otherwise the test is skipped, as the environment may
  // not allow a namespace.
  if (!why.empty()) GTEST_SKIP() << "no private network namespace: " << why;
}

// The records of the resume listener's choice logged so far, waiting up to `limit` for one.
std::vector<LogRecord> wait_for_resume_source(std::chrono::milliseconds limit) {
  std::vector<LogRecord> found;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (found.empty() && std::chrono::steady_clock::now() < deadline) {
    // Taking the records empties the log, so those that do not match are lost and a second call
    // sees only newer ones.
    for (auto& r : test_support::take_log_records()) {
      if (r.message.str().rfind("睡眠唤醒", 0) == 0) found.push_back(std::move(r));
    }
    std::this_thread::sleep_for(10ms);
  }
  return found;
}

TEST(StartReconnectListeners, LogindsWakeUpIsOneOfferToThePowerEventQueue) {
  test::PrivateBus bus(test::PrivateBus::Kind::System);
  ASSERT_EQ(bus.failure(), "");
  // The fake must own its name before the listeners start, or they could find nobody there and
  // choose polling.
  test::FakeLogind logind(bus.address());
  ASSERT_TRUE(logind.connected() && logind.own_name());
  (void)test_support::take_log_records();

  auto channels = make_reconnect_channels();
  auto watcher = start_reconnect_listeners(channels.handle);
  ASSERT_TRUE(watcher->resume_registered());
  const auto logged = wait_for_resume_source(5s);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, LogLevel::Info);
  EXPECT_EQ(logged[0].message.str(), "睡眠唤醒由系统通知");
  EXPECT_EQ(logged[0].detail.str(), "logind PrepareForSleep on the system bus");
  EXPECT_EQ(logged[0].source_file.str(), "src\\app\\reconnect\\system_events");
  // A logging call can span several lines, so the record's line is checked against the range found
  // in the source, which also survives edits above it.
  const test_support::LineRange call =
      test_support::log_call_lines("src/app/reconnect/system_events.cpp", "睡眠唤醒由系统通知");
  EXPECT_GE(logged[0].source_line, call.first);
  EXPECT_LE(logged[0].source_line, call.last);

  auto& events = channels.ends.power_events;
  std::optional<PowerEvent> event;
  logind.prepare_for_sleep(true);
  // True announces sleep and must queue nothing; false below is the wake-up that does.
  EXPECT_EQ(events.recv_blocking_for(300ms, event), RecvStatus::TimedOut) << "going to sleep";
  logind.prepare_for_sleep(false);
  EXPECT_EQ(events.recv_blocking_for(2s, event), RecvStatus::Item);
  // Two wake-ups while the first is still queued are one message.
  logind.prepare_for_sleep(false);
  logind.prepare_for_sleep(false);
  // Leaves time for both signals to arrive while nothing is read, so the second one meets a full
  // queue.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(events.try_recv().has_value());
  EXPECT_FALSE(events.try_recv().has_value());
  EXPECT_TRUE(wait_for_resume_source(100ms).empty()) << "the choice is logged once";
}

TEST(StartReconnectListeners, LogsOnceThatItPollsWhenNobodyOwnsLogindsName) {
  test::PrivateBus bus(test::PrivateBus::Kind::System);
  ASSERT_EQ(bus.failure(), "");
  (void)test_support::take_log_records();
  auto channels = make_reconnect_channels();
  auto watcher = start_reconnect_listeners(channels.handle);
  // No fake logind runs on this bus, yet the listener still counts as registered because it falls
  // back to polling the clock.
  ASSERT_TRUE(watcher->resume_registered());
  const auto logged = wait_for_resume_source(5s);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, LogLevel::Info);
  EXPECT_EQ(logged[0].message.str(), "睡眠唤醒改由时钟检测");
  EXPECT_NE(logged[0].detail.str().find("logind is not on the system bus"), std::string::npos)
      << logged[0].detail.str();
  // A listener that logged again on each poll would show up in this further wait.
  EXPECT_TRUE(wait_for_resume_source(300ms).empty());
}

}  // namespace
}  // namespace tarvo::reconnect
