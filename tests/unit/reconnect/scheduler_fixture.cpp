/*
 * Supplies a scripted login and a rig that runs the scheduler in the background against it. A test
 * constructs the rig, scripts the login, calls start(), and then polls the published status, the
 * call count or the end of the task from its own thread. The login runs on the runtime meanwhile,
 * so the mutex guards the script and both counters.
 */
#include "scheduler_fixture.h"

#include "core/timers.h"
#include "logging/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvo::reconnect::testing {
void FakeLogin::script(std::vector<Step> steps) {
  std::lock_guard lock(mutex_);
  // Replaces the steps that are left but keeps both counters, so a test can change the script
  // halfway and still count from the start.
  steps_.assign(steps.begin(), steps.end());
}

int FakeLogin::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeLogin::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

asio::awaitable<Result<CheckOutcome>> FakeLogin::operator()(LoginContext context) {
  Step step = online();
  {
    // The lock ends with this block, before the sleep below; held across a suspension it would
    // block calls() and cancelled() in the test thread.
    std::lock_guard lock(mutex_);
    ++calls_;
    if (!steps_.empty()) {
      step = steps_.front();
      if (steps_.size() > 1) steps_.pop_front();
    }
  }
  // Counts a login that was abandoned. If the coroutine is destroyed or unwound during the sleep,
  // done is still false when the destructor runs; the paths that finish set it first.
  struct CountCancel {
    FakeLogin* self;
    bool done = false;
    ~CountCancel() {
      if (!done) {
        std::lock_guard lock(self->mutex_);
        ++self->cancelled_;
      }
    }
  } guard{this};
  switch (step.kind) {
    case Step::Kind::Outcome: guard.done = true; co_return step.outcome;
    case Step::Kind::Error: guard.done = true; co_return AppError::message(step.error);
    case Step::Kind::SubmitThenError:
      context.login_submitted->store(true);
      guard.done = true;
      co_return AppError::message(step.error);
    case Step::Kind::SubmitThenHang: context.login_submitted->store(true); [[fallthrough]];
    case Step::Kind::Hang: co_await sleep(std::chrono::hours(1));
  }
  guard.done = true;
  co_return AppError::message("unreachable");
}

Settings settings_with(std::int32_t interval, bool on_network, bool on_wake) {
  Settings s;
  s.check_interval_secs = interval;
  s.check_on_network_change = on_network;
  s.check_on_wake = on_wake;
  return s;
}

SchedulerRig::SchedulerRig(storage::ConfigState config, std::uint8_t switch_value,
                           std::function<void(CheckServices&)> adjust)
    : runtime_(std::move(Runtime::build()).value()),
      login_(std::make_shared<FakeLogin>()),
      channels_(make_reconnect_channels()),
      config_(make_watch<storage::ConfigState>(std::move(config))) {
  // Discards records left by an earlier test, so the next take returns only this rig's.
  take_log_records();
  auto [stx, srx] = make_watch<std::uint8_t>(switch_value);
  switch_tx_.emplace(std::move(stx));
  switch_rx_.emplace(std::move(srx));
  auto login = login_;
  services_.connect_and_login = [login](LoginContext c) { return (*login)(std::move(c)); };
  services_.recheck_probe = []() -> asio::awaitable<bool> { co_return false; };
  services_.answer_may_be_lost = [](const AppError&) { return false; };
  // Runs after the defaults are set, so a test can override them.
  if (adjust) adjust(services_);
}

SchedulerRig::~SchedulerRig() {
  // Dropping the switch sender ends the scheduler, even while a handle is still held. It must come
  // before the join, which would otherwise wait for a task with no reason to stop.
  switch_tx_.reset();
  if (task_) (void)task_->join_blocking();
  runtime_->shutdown();
}

void SchedulerRig::start() {
  // Moves the channel ends out, so start() works once per rig and has to precede drop_handle().
  SchedulerInputs inputs{config_.second, *switch_rx_, std::move(channels_->ends)};
  task_.emplace(runtime_->spawn(run_scheduler(std::move(inputs), services_)));
}

bool SchedulerRig::wait_status(std::function<bool(const ConnectionStatus&)> pred,
                               std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred(channels_->handle.status.borrow())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool SchedulerRig::wait_calls(int n, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (login_->calls() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool SchedulerRig::stopped_within(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (task_->is_finished()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TaskHandle<CheckReply> SchedulerRig::spawn_check_now() {
  ReconnectHandle handle = channels_->handle;
  // The handle is a parameter so that it lives in the coroutine frame. A capture would die with
  // the temporary lambda while the task still runs.
  return runtime_->spawn([](ReconnectHandle h) -> asio::awaitable<CheckReply> {
    co_return co_await h.check_now();
  }(std::move(handle)));
}

}  // namespace tarvo::reconnect::testing
