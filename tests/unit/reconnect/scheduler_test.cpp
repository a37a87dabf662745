/*
 * Runs the real scheduler through SchedulerRig with a scripted login and checks when it starts a
 * check, what it publishes and what it logs. The trigger is read from the detail text of the log
 * record, which tells a start-up check from a timer, network or manual one. Tests that expect
 * something to happen poll for it with a limit, while tests that expect nothing sleep for a while
 * and then count the login calls. Records are shared between rigs, so loops take them at the end
 * of an iteration or rely on the rig's constructor to clear them.
 */
#include "scheduler_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvo::reconnect::testing {
namespace {

using namespace std::chrono_literals;
using storage::ConfigState;

// Online alone is not enough, since the state may still describe the previous check while a new
// one runs.
bool online_idle(const ConnectionStatus& s) {
  return !s.checking && s.state == ConnectionState::Online;
}
bool checking(const ConnectionStatus& s) { return s.checking; }

std::vector<std::pair<std::string, std::string>> messages(const std::vector<LogRecord>& records) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : records)
    out.emplace_back(std::string(r.message.str()), std::string(r.detail.str()));
  return out;
}

// The interval is 0 and both event settings are off, which leaves start-up as the only cause for
// the single call.
TEST(Scheduler, StartupCheckRunsAtOnceAndIsLogged) {
  SchedulerRig rig(ConfigState::loaded(settings_with(0, false, false)), 1);
  rig.login().script({online()});
  rig.start();
  ASSERT_TRUE(rig.wait_status(online_idle));
  EXPECT_EQ(rig.login().calls(), 1);
  const auto records = take_log_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message.str(), "当前在线");
  EXPECT_EQ(records[0].detail.str(), "Startup check");
  EXPECT_EQ(records[0].source_file.str(), "src\\app\\reconnect\\scheduler\\checks");
  EXPECT_EQ(records[0].source_line, 120);
  EXPECT_EQ(records[0].level, LogLevel::Info);
}

TEST(Scheduler, NothingRunsWithoutConfigurationOrWithTheSwitchOff) {
  // The second row turns on the timer, network and wake settings, so the switch alone must be what
  // holds the checks back.
  const std::vector<std::pair<ConfigState, std::uint8_t>> cases = {
      {ConfigState::not_configured(), 1},
      {ConfigState::loaded(settings_with(10, true, true)), 0},
  };
  for (const auto& [config, sw] : cases) {
    SchedulerRig rig(config, sw);
    rig.start();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.login().calls(), 0);
  }
}

TEST(Scheduler, TimerCheckFindingTheComputerOnlineWritesNoRecord) {
  SchedulerRig rig(ConfigState::loaded(settings_with(1, false, false)), 1);
  // The start-up check takes the success and is logged; the timer check a second later takes
  // online() and must leave no record.
  rig.login().script({success("宿舍区认证成功"), online()});
  rig.start();
  ASSERT_TRUE(rig.wait_calls(2, 3s));
  ASSERT_TRUE(rig.wait_status(online_idle));
  // Gives an unwanted record time to arrive before the log is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(
      messages(take_log_records()),
      (std::vector<std::pair<std::string, std::string>>{{"宿舍区认证成功", "Startup check"}}));
}

TEST(Scheduler, SwitchTurnedOnStartsTheTimerButNoStartupCheck) {
  SchedulerRig rig(ConfigState::loaded(settings_with(1, false, false)), 0);
  rig.login().script({success("教工区认证成功")});
  rig.start();
  // Longer than the one-second interval, so a timer that ran with the switch off would have made a
  // call by now.
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(rig.login().calls(), 0);
  rig.auto_switch()->send(1);
  ASSERT_TRUE(rig.wait_calls(1, 2s));
  ASSERT_TRUE(rig.wait_status(online_idle));
  EXPECT_EQ(
      messages(take_log_records()),
      (std::vector<std::pair<std::string, std::string>>{{"教工区认证成功", "Triggered by Timer"}}));
}

// The switch is off throughout, which shows that manual checks and the replacement of a running
// check do not depend on it.
TEST(Scheduler, ManualRequestsWhileCheckingShareTheRunningCheck) {
  SchedulerRig rig(ConfigState::loaded(settings_with(0, false, false)), 0);
  rig.login().script({hangs()});
  rig.start();
  auto first = rig.spawn_check_now();
  // The first check must be running before the others ask; otherwise they would not be joining it.
  ASSERT_TRUE(rig.wait_status(checking));
  std::vector<TaskHandle<CheckReply>> more;
  // Four callers that await a reply and three requests that do not, all answered by the one login
  // call already in progress.
  for (int i = 0; i < 4; ++i) more.push_back(rig.spawn_check_now());
  for (int i = 0; i < 3; ++i) rig.handle().request_check();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.login().calls(), 1);
  // A configuration change that leaves the schedule absent does not disturb the check.
  rig.login().script({success("教工区已在线")});
  rig.handle().network_generation.send(1);  // aborts the running check, starts a Network one
  // The waiters outlive the aborted check: first and the four others receive the reply of the
  // check that replaced it.
  auto reply = first.join_blocking();
  ASSERT_TRUE(reply.ok());
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->text, "教工区已在线");
  for (auto& h : more) {
    auto r = h.join_blocking();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->text, "教工区已在线");
  }
  // One call for the check that hung and one for its replacement; the seven extra requests add
  // none.
  EXPECT_EQ(rig.login().calls(), 2);
  EXPECT_EQ(rig.login().cancelled(), 1);
  EXPECT_EQ(messages(take_log_records()), (std::vector<std::pair<std::string, std::string>>{
                                              {"教工区已在线", "Triggered by Network events"}}));
}

TEST(Scheduler, NetworkGenerationRules) {
  struct Case {
    bool on_network;
    bool running;
    bool new_generation;
    int expected_calls;
  };
  const std::vector<Case> cases = {
      {true, false, true, 1},   // idle and interested: a check
      {false, false, true, 0},  // idle, not interested: nothing
      {true, false, false, 1},  // a wake without a new generation still checks when idle
      {false, true, true, 2},   // running: always replaced, whatever the setting
      {true, true, false, 1},   // running: a level-only wake never aborts
  };
  for (const auto& c : cases) {
    SchedulerRig rig(ConfigState::loaded(settings_with(0, c.on_network, false)), 1);
    // A running case hangs on the first call and goes online on the second, so a replacement can
    // finish. An idle case is online from the start.
    rig.login().script({c.running ? hangs() : online(), online()});
    rig.start();
    if (c.running) {
      ASSERT_TRUE(rig.wait_calls(1));  // the start-up check hangs
    } else {
      ASSERT_TRUE(rig.wait_status(online_idle));
      rig.login().script({online()});
    }
    const int before = rig.login().calls();
    // Sending 0 repeats the current generation: the receiver wakes, but the value gives no sign of
    // a new network.
    rig.handle().network_generation.send(c.new_generation ? 7 : 0);
    std::this_thread::sleep_for(100ms);
    // In running cases the start-up check is counted too. With before at 1, a replacement gives 2
    // - 1 + 1 = 2 and an undisturbed check 1 - 1 + 1 = 1. In idle cases only calls after the send
    // count.
    EXPECT_EQ(rig.login().calls() - before + (c.running ? 1 : 0), c.expected_calls)
        << c.on_network << c.running << c.new_generation;
    take_log_records();
  }
}

TEST(Scheduler, OutcomesPublishTheirState) {
  struct Case {
    Step step;
    ConnectionState state;
    bool ok;
    std::string reply;
  };
  // The login submits and hangs until the 100 ms limit. The rig's default probe then answers
  // false, so the outcome is Unconfirmed and not Offline.
  auto unconfirmed = Step{Step::Kind::SubmitThenHang, {}, {}};
  const std::vector<Case> cases = {
      {online(), ConnectionState::Online, true, "当前在线"},
      {{Step::Kind::Outcome, CheckOutcome::not_on_campus(), {}},
       ConnectionState::Offline,
       false,
       "似乎不在校园网范围内"},
      {fails("无法连接宿舍区认证网关"), ConnectionState::Offline, false, "无法连接宿舍区认证网关"},
      {unconfirmed, ConnectionState::Unconfirmed, false,
       "无法确认认证结果: 网络检查超时: deadline has elapsed"},
  };
  for (const auto& c : cases) {
    SchedulerRig rig(ConfigState::loaded(settings_with(0, false, false)), 0,
                     [](CheckServices& s) { s.check_limit = 100ms; });
    rig.login().script({c.step});
    rig.start();
    auto reply = rig.spawn_check_now().join_blocking();
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->ok, c.ok);
    EXPECT_EQ(reply->text, c.reply);
    // Waits for the idle status before comparing, so the test does not depend on whether the reply
    // or the status comes first.
    ASSERT_TRUE(rig.wait_status([&](const ConnectionStatus& s) { return !s.checking; }));
    EXPECT_EQ(rig.status().state, c.state) << c.reply;
    take_log_records();
  }
}

TEST(Scheduler, ErrorRecordCarriesDiagnosticAndTrigger) {
  SchedulerRig rig(ConfigState::loaded(settings_with(0, false, false)), 0);
  rig.login().script({fails("系统凭据库中没有保存校园网账号，请在设置中重新设置账号")});
  rig.start();
  (void)rig.spawn_check_now().join_blocking();
  ASSERT_TRUE(rig.wait_status([](const ConnectionStatus& s) { return !s.checking; }));
  const auto records = take_log_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].source_line, 116);
  // For an error the detail holds the diagnostic first and the trigger on a line of its own.
  EXPECT_EQ(records[0].detail.str(),
            "系统凭据库中没有保存校园网账号，请在设置中重新设置账号\nManually triggered");
}

TEST(Scheduler, PowerEventsCheckOnlyWhenAskedFor) {
  for (bool on_wake : {true, false}) {
    SchedulerRig rig(ConfigState::loaded(settings_with(0, false, on_wake)), 1);
    // No script is set, so the login falls back to online(). The counts are 1 for start-up alone
    // and 2 when the wake event adds a check.
    rig.start();
    ASSERT_TRUE(rig.wait_status(online_idle));
    Sender<PowerEvent> power = rig.handle().power_events;
    EXPECT_EQ(power.try_send(PowerEvent{}), SendStatus::Sent);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.login().calls(), on_wake ? 2 : 1);
    take_log_records();
  }
}

TEST(Scheduler, FirstConfigurationStartsAStartupCheck) {
  SchedulerRig rig(ConfigState::not_configured(), 1);
  rig.start();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.login().calls(), 0);
  // The first configuration to arrive counts as a start-up, as the logged trigger shows, although
  // the scheduler has been running for a while.
  rig.config().send(ConfigState::loaded(settings_with(0, false, false)));
  ASSERT_TRUE(rig.wait_status(online_idle));
  EXPECT_EQ(messages(take_log_records()),
            (std::vector<std::pair<std::string, std::string>>{{"当前在线", "Startup check"}}));
}

TEST(Scheduler, ClosingTheCommandQueueStopsAndReleasesWaiters) {
  SchedulerRig rig(ConfigState::loaded(settings_with(0, false, false)), 0);
  rig.login().script({hangs()});
  rig.start();
  auto waiting = rig.spawn_check_now();
  // The login has to be under way before the handle goes, so that the stop finds a check to cancel
  // and a caller to release.
  ASSERT_TRUE(rig.wait_calls(1));
  // From here on the rig has no channels, so only helpers that do not use them, such as
  // stopped_within, may be called.
  rig.drop_handle();
  EXPECT_FALSE(rig.stopped_within(100ms));  // the waiting caller still holds a handle
  rig.auto_switch().reset();
  ASSERT_TRUE(rig.stopped_within(2s));
  // The caller gets a reply that says the task has ended instead of waiting for ever, and the hung
  // login is counted as cancelled.
  auto reply = waiting.join_blocking();
  ASSERT_TRUE(reply.ok());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->text, "后台任务已结束");
  EXPECT_EQ(rig.login().cancelled(), 1);
}

}  // namespace
}  // namespace tarvo::reconnect::testing
