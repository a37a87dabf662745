/*
 * Drives run_check with a scripted login, probe and error classifier, and compares the report it
 * returns with the expected text. Each case builds fresh watch channels and services, passes them
 * on through inputs_for, and blocks on the runtime until the check ends. The login lambdas steer
 * the check through their LoginContext, by storing into login_submitted or sending on
 * waiting_for_person. Logins that hang sleep for an hour against limits of 50 to 100 ms, so those
 * cases can end only by being cut off.
 */
#include "app/reconnect/check.h"
#include "core/runtime.h"
#include "core/timers.h"

#include <gtest/gtest.h>

namespace tarvo::reconnect {
namespace {

using namespace std::chrono_literals;

// A check on network generation `generation`, which the login and the re-check both follow.
CheckInputs inputs_for(WatchSender<ConnectionStatus> status, WatchReceiver<std::uint64_t> gen,
                       std::uint64_t generation, CheckTrigger trigger) {
  // The flag is newly made for each call, so a login marked as submitted in one case cannot
  // influence the next.
  return {storage::ConfigState::not_configured(),
          std::move(status),
          std::make_shared<std::atomic<bool>>(false),
          gen,
          gen,
          generation,
          trigger};
}

struct Case {
  const char* name;
  // What the login does: set the flag or not, then hang or fail with `error`.
  bool submits;
  bool hangs;
  const char* error;
  // The classifier's answer for whatever error it is given. It does not decide alone: the row
  // "error before send" has it true and still expects no probe, because nothing was submitted.
  bool answer_may_be_lost;
  // Makes the login send generation 5 while the check was started on 4. The probe would then test
  // a different network, so it must not run and the result stays unconfirmed.
  bool generation_changes;
  bool probe_online;
  // Expected: the success text, or the failure's full form; and whether the probe ran.
  const char* expected;
  bool expect_ok;
  bool expect_probe;
};

TEST(RunCheck, ReCheckRules) {
  // The first and third rows differ only in the submitted flag. With it set, the cut-off at 80 ms
  // leads to the probe, whose true becomes a success; without it, the same cut-off is a plain
  // time-out and no probe runs.
  const std::vector<Case> cases = {
      {"timeout after send, probe online", true, true, "", false, false, true, "复查确认当前在线",
       true, true},
      {"timeout after send, probe fails", true, true, "", false, false, false,
       "无法确认认证结果: 网络检查超时: deadline has elapsed", false, true},
      {"timeout before send", false, true, "", false, false, true, "网络检查超时", false, false},
      {"error before send", false, false, "无法连接宿舍区认证网关", true, false, true,
       "无法连接宿舍区认证网关", false, false},
      {"connection failure after send", true, false, "无法连接宿舍区认证网关", false, false, true,
       "无法连接宿舍区认证网关", false, false},
      {"lost answer after send, probe online", true, false, "无法读取宿舍区认证结果", true, false,
       true, "复查确认当前在线", true, true},
      {"lost answer after send, network changed", true, false, "无法读取宿舍区认证结果", true, true,
       true, "无法确认认证结果: 无法读取宿舍区认证结果", false, false},
  };
  auto runtime = std::move(Runtime::build()).value();
  for (const auto& c : cases) {
    auto [status_tx, status_rx] = make_watch<ConnectionStatus>({});
    auto [gen_tx, gen_rx] = make_watch<std::uint64_t>(4);
    auto probes = std::make_shared<std::atomic<int>>(0);
    CheckServices services;
    services.check_limit = 80ms;
    // A coroutine lambda reads its captures through the closure, not from its own frame. The
    // closure and the captured locals therefore have to outlast the login, which they do because
    // block_on returns before this iteration ends.
    services.connect_and_login =
        [&c, &gen_tx = gen_tx](LoginContext ctx) -> asio::awaitable<Result<CheckOutcome>> {
      if (c.submits) ctx.login_submitted->store(true);
      if (c.generation_changes) gen_tx.send(5);
      if (c.hangs) co_await sleep(1h);
      co_return AppError::message(c.error);
    };
    services.recheck_probe = [&c, probes]() -> asio::awaitable<bool> {
      ++*probes;
      co_return c.probe_online;
    };
    services.answer_may_be_lost = [&c](const AppError&) { return c.answer_may_be_lost; };
    CheckInputs inputs = inputs_for(status_tx, gen_rx, 4, CheckTrigger::Manual);
    CheckReport report = runtime->block_on(run_check(std::move(inputs), services));
    EXPECT_EQ(report.trigger, CheckTrigger::Manual);
    // This has to be an ASSERT, since the branches below read either the value or the error and
    // only one of them exists.
    ASSERT_EQ(report.result.ok(), c.expect_ok) << c.name;
    if (c.expect_ok) {
      EXPECT_EQ(report.result->message(), c.expected) << c.name;
    } else {
      EXPECT_EQ(report.result.error().full_form(), c.expected) << c.name;
      // The context must be present exactly when the text has the unconfirmed prefix, so code that
      // tests the context and people who read the text are told the same thing.
      EXPECT_EQ(report.result.error().has(ContextKind::AuthUnconfirmed),
                std::string(c.expected).starts_with("无法确认认证结果"))
          << c.name;
    }
    EXPECT_EQ(probes->load() > 0, c.expect_probe) << c.name;
  }
}

// Both stages hang here: the login after submitting, then the probe. Each has its own 50 ms limit,
// so the check should take about 100 ms, and the bound of one second leaves room for a slow
// machine.
TEST(RunCheck, ProbeThatNeverAnswersIsNotConfirmedWithinItsLimit) {
  auto runtime = std::move(Runtime::build()).value();
  auto [status_tx, status_rx] = make_watch<ConnectionStatus>({});
  auto [gen_tx, gen_rx] = make_watch<std::uint64_t>(0);
  CheckServices services;
  services.check_limit = 50ms;
  services.recheck_limit = 50ms;
  services.connect_and_login = [](LoginContext ctx) -> asio::awaitable<Result<CheckOutcome>> {
    ctx.login_submitted->store(true);
    co_await sleep(1h);
    co_return CheckOutcome::already_online();
  };
  services.recheck_probe = []() -> asio::awaitable<bool> {
    co_await sleep(1h);
    co_return true;
  };
  services.answer_may_be_lost = [](const AppError&) { return true; };
  CheckInputs inputs = inputs_for(status_tx, gen_rx, 0, CheckTrigger::Timer);
  const auto start = std::chrono::steady_clock::now();
  CheckReport report = runtime->block_on(run_check(std::move(inputs), services));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  ASSERT_FALSE(report.result.ok());
  EXPECT_EQ(report.result.error().short_form(), "无法确认认证结果");
}

// The login waits for the network, for the person at the unlock prompt, then for the network
// again; only the network's time counts against the limit, and what was left of it is resumed.
TEST(RunCheck, ThePersonsTimeIsNotTheChecks) {
  struct Step {
    bool person;
    std::chrono::milliseconds length;
  };
  struct PersonCase {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
  };
  constexpr auto kLimit = 100ms;
  // In the second row the network uses 60 ms, the person 150 ms, and the network then has 40 ms
  // left of its 100. The time-out is due after about 250 ms, although neither network step alone
  // reaches the limit.
  const std::vector<PersonCase> cases = {
      {"the person answers after three limits",
       {{false, 30ms}, {true, 300ms}, {false, 30ms}},
       "宿舍区认证成功"},
      {"network time before and after the answer adds up",
       {{false, 60ms}, {true, 150ms}, {false, 60ms}},
       "网络检查超时"},
      {"a store that hangs without asking anyone", {{false, 1h}}, "网络检查超时"},
      {"a hang after the answer", {{true, 150ms}, {false, 1h}}, "网络检查超时"},
  };
  auto runtime = std::move(Runtime::build()).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [status_tx, status_rx] = make_watch<ConnectionStatus>({});
    auto [gen_tx, gen_rx] = make_watch<std::uint64_t>(0);
    CheckServices services;
    services.check_limit = kLimit;
    services.connect_and_login = [&c](LoginContext ctx) -> asio::awaitable<Result<CheckOutcome>> {
      for (const Step& step : c.steps) {
        // Sent before the sleep, so the check knows whose time it is from the start of the step.
        ctx.waiting_for_person.send(step.person);
        co_await sleep(step.length);
      }
      ctx.waiting_for_person.send(false);
      co_return CheckOutcome::succeeded("宿舍区认证成功");
    };
    services.recheck_probe = []() -> asio::awaitable<bool> { co_return false; };
    services.answer_may_be_lost = [](const AppError&) { return false; };
    CheckInputs inputs = inputs_for(status_tx, gen_rx, 0, CheckTrigger::Timer);
    // The person's steps are added up in full. That is right for the rows that time out, because
    // their person steps finish before the network's limit is used up.
    std::chrono::milliseconds person{0};
    for (const Step& step : c.steps)
      if (step.person) person += step.length;
    const auto start = std::chrono::steady_clock::now();
    CheckReport report = runtime->block_on(run_check(std::move(inputs), services));
    const auto took = std::chrono::steady_clock::now() - start;
    const bool timed_out = !report.result.ok();
    EXPECT_EQ(timed_out ? report.result.error().full_form() : report.result->message(), c.expected);
    // A time-out comes once the network's own time reaches the limit, and not much later.
    if (timed_out) {
      // For the fourth row this means at least 250 ms and less than 450 ms. The lower bound
      // catches a limit that kept running during the prompt, the upper one a limit that started
      // afresh after it.
      EXPECT_GE(took, kLimit + person);
      EXPECT_LT(took, kLimit + person + 200ms);
    }
  }
}

}  // namespace
}  // namespace tarvo::reconnect
