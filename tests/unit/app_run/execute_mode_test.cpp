/*
 * Tests how run_execute_mode ends: with Finished once the check is over, or with Activated when
 * the activation watch holds 1 first. The fixture starts it on a second thread, takes the check
 * request from the command queue and answers through the request's reply, so each test decides
 * which of the two comes first. The check's handle in the result is then joined for the exit code.
 */
#include "app/execute_mode.h"

#include <gtest/gtest.h>

#include <future>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using reconnect::CheckReply;
using reconnect::CheckRequest;

// `run_execute_mode` against a scheduler played by the test: each check request waits in
// `commands` until the test answers it.
class ExecuteMode : public testing::Test {
 protected:
  ExecuteMode() : runtime_(std::move(Runtime::build("tarvo-test")).value()) {}
  ~ExecuteMode() override { runtime_->shutdown(); }

  // Starts `run_execute_mode` the way start-up does, on a thread of its own.
  void start() {
    // block_on holds its thread until the run ends, and the test's own thread has to stay free to
    // answer the request.
    outcome_ = std::async(std::launch::async, [this] {
      return runtime_->block_on(
          run_execute_mode(*runtime_, channels_.handle, activation_.first, activation_.second));
    });
  }

  CheckRequest next_request() {
    std::optional<CheckRequest> request = channels_.ends.commands.recv_blocking();
    if (!request || !request->reply) throw std::runtime_error("no check was requested");
    return std::move(*request);
  }

  ExecuteModeResult outcome() {
    if (outcome_.wait_for(5s) != std::future_status::ready)
      throw std::runtime_error("run_execute_mode did not return");
    return outcome_.get();
  }

  static Result<std::uint8_t, JoinError> join(ExecuteModeResult& r) {
    return r.check.join_blocking();
  }

  std::unique_ptr<Runtime> runtime_;
  reconnect::ReconnectChannels channels_ = reconnect::make_reconnect_channels();
  std::pair<WatchSender<std::uint8_t>, WatchReceiver<std::uint8_t>> activation_ =
      make_watch<std::uint8_t>(0);
  // Declared last, so destroyed first: a future from std::async waits in its destructor for the
  // thread, which still uses the members above.
  std::future<ExecuteModeResult> outcome_;
};

TEST_F(ExecuteMode, AFinishedCheckPrintsItsTextAndMarksTheInstanceExiting) {
  struct Case {
    const char* name;
    std::optional<CheckReply> reply;  // none: the scheduler drops the request unanswered
    std::string line;
    std::uint8_t exit_code;
  };
  const Case cases[] = {
      {"success", CheckReply::success("宿舍区认证成功"), "宿舍区认证成功", 0},
      {"failure", CheckReply::failure("教工区登录请求出错: login_error"),
       "教工区登录请求出错: login_error", 1},
      {"scheduler gone", std::nullopt, "后台任务已结束", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left 2 in the watch, so each case begins with a new one at 0.
    activation_ = make_watch<std::uint8_t>(0);
    WatchReceiver<std::uint8_t> window = activation_.first.subscribe();
    testing::internal::CaptureStdout();
    start();
    CheckRequest request = next_request();
    if (c.reply) std::move(*request.reply).send(*c.reply);
    // With no reply in the case, this destroys the unused sender, which is how the scheduler's end
    // shows; `request` itself lives until the end of the loop body.
    request.reply.reset();

    ExecuteModeResult r = outcome();
    // Read before the join: the text has to be out when run_execute_mode returns.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.kind, ExecuteModeResult::Kind::Finished);
    EXPECT_EQ(printed, c.line + "\n");
    auto code = join(r);
    ASSERT_TRUE(code.ok()) << code.error().text;
    EXPECT_EQ(code.value(), c.exit_code);
    EXPECT_TRUE(window.has_changed());
    EXPECT_EQ(window.borrow(), 2);
  }
}

TEST_F(ExecuteMode, AnActivationBeforeTheEndLetsTheCheckRunOn) {
  start();
  CheckRequest request = next_request();
  activation_.first.send(1);
  ExecuteModeResult r = outcome();
  EXPECT_EQ(r.kind, ExecuteModeResult::Kind::Activated);
  // Certain, not a matter of timing: the check still waits for the reply sent below.
  EXPECT_FALSE(r.check.is_finished());

  testing::internal::CaptureStdout();
  std::move(*request.reply).send(CheckReply::failure("似乎不在校园网范围内"));
  auto code = join(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "似乎不在校园网范围内\n");
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code.value(), 1);
  // The window was asked for; the instance is not marked as exiting.
  EXPECT_EQ(activation_.second.borrow(), 1);
}

// An activation accepted after the instance started but before the check began still counts.
TEST_F(ExecuteMode, AnActivationBeforeTheCheckStartedCountsAtOnce) {
  // Sent before the start, so no later change wakes the run; it has to look at the value already
  // there.
  activation_.first.send(1);
  start();
  CheckRequest request = next_request();
  ExecuteModeResult r = outcome();
  EXPECT_EQ(r.kind, ExecuteModeResult::Kind::Activated);
  EXPECT_FALSE(r.check.is_finished());
  testing::internal::CaptureStdout();
  std::move(*request.reply).send(CheckReply::success("当前在线"));
  auto code = join(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "当前在线\n");
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code.value(), 0);
}

}  // namespace
}  // namespace tarvo
