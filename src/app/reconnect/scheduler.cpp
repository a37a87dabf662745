/*
 * Runs one loop that polls its sources in a fixed order, serves the first ready one and starts
 * again from the top, so the scheduler's own state is changed by a single coroutine and needs no
 * lock. A check runs as a separate task: its start clears the timer, its end publishes the status,
 * answers the waiting callers and sets the next deadline. A new network generation aborts the
 * running check and starts another, while the callers stay queued for the new result.
 */
#include "app/reconnect/scheduler.h"

#include "app/reconnect/check_report_log.h"
#include "core/task.h"
#include "core/timers.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include <vector>

namespace tarvo::reconnect {
namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

struct ScheduleOptions {
  std::int32_t interval_secs;
  bool on_network_change;
  bool on_wake;
};

// Takes the place of a source that is closed or not in use, so that wait_for_any can join the same
// seven operands each time.
asio::awaitable<void> never() {
  for (;;) co_await sleep(std::chrono::hours(24 * 365));
}

class Scheduler {
 public:
  Scheduler(SchedulerInputs inputs, CheckServices services, asio::any_io_executor ex)
      : in_(std::move(inputs)), services_(std::move(services)), executor_(std::move(ex)) {
    // Takes the first values as seen, so that serve_one does not handle them again as changes.
    config_ = in_.config.borrow_and_update();
    switch_value_ = in_.auto_check_switch.borrow_and_update();
    // Decided once here: a switch that is turned on later sets a timer but not this flag.
    startup_pending_ = config_.settings() && switch_value_ == 1;
  }

  asio::awaitable<void> run() {
    for (;;) {
      const bool go_on = co_await serve_one();
      if (!go_on) break;
    }
    co_await cancel_running();
    // Waiters are dropped unanswered: their callers report that the background task ended.
    waiters_.clear();
  }

 private:
  // Empty means that automatic checks are off, either because there are no usable settings or
  // because the switch is not 1.
  std::optional<ScheduleOptions> options() const {
    const auto* s = config_.settings();
    if (!s || switch_value_ != 1) return std::nullopt;
    return ScheduleOptions{s->check_interval_secs, s->check_on_network_change, s->check_on_wake};
  }

  bool running() const { return check_.has_value(); }

  // An interval of 0 means no periodic check; 60 gives a deadline one minute from now.
  std::optional<Clock::time_point> deadline_after_interval(std::int32_t secs) const {
    if (secs == 0) return std::nullopt;
    return Clock::now() + std::chrono::seconds(secs);
  }

  // Serves the first ready source in priority order, waiting when none is; false to stop.
  asio::awaitable<bool> serve_one() {
    // A branch that finds work returns after it, so the next call polls from the top and a switch
    // change goes ahead of anything else that became ready meanwhile.
    for (;;) {
      if (in_.auto_check_switch.is_closed()) co_return false;
      if (in_.auto_check_switch.has_changed()) {
        on_switch(in_.auto_check_switch.borrow_and_update());
        co_return true;
      }
      if (in_.config.is_closed()) co_return false;
      if (in_.config.has_changed()) {
        on_config(in_.config.borrow_and_update());
        co_return true;
      }
      if (generation_open_) {
        // Looked at before is_closed, unlike the two watches above, so the last generation is
        // still served when its sender is gone.
        if (in_.ends.network_generation.has_changed()) {
          co_await on_generation(in_.ends.network_generation.borrow_and_update());
          co_return true;
        }
        if (in_.ends.network_generation.is_closed()) {
          // Only this source is given up: neither the polling nor the wait touches it again, and
          // the scheduler goes on.
          generation_open_ = false;
          co_return true;
        }
      }
      // Comes before the requests: one still in the queue then finds no check running and gets a
      // fresh one, not the result of a check that was already over.
      if (check_ && check_->is_finished()) {
        // The task has finished, so the blocking join has nothing left to wait for.
        on_check_finished(check_->join_blocking());
        check_.reset();
        co_return true;
      }
      // Declared apart from the test: GCC 12 mishandles the lifetime of a coroutine's
      // if-declared objects.
      std::optional<CheckRequest> request = in_.ends.commands.try_recv();
      if (request) {
        on_request(std::move(*request));
        co_return true;
      }
      if (in_.ends.commands.ended()) co_return false;
      if (power_open_) {
        if (in_.ends.power_events.try_recv()) {
          on_power();
          co_return true;
        }
        if (in_.ends.power_events.ended()) {
          power_open_ = false;
          co_return true;
        }
      }
      // A switch or configuration change can set a deadline while a check runs. It is not served
      // meanwhile, and on_check_finished replaces it.
      if (!running()) {
        if (startup_pending_) {
          start_check(CheckTrigger::Startup);
          co_return true;
        }
        if (timer_deadline_ && Clock::now() >= *timer_deadline_) {
          start_check(CheckTrigger::Timer);
          co_return true;
        }
      }
      co_await wait_for_any();
    }
  }

  // Returns as soon as one source is ready and does not say which; serve_one finds out by polling
  // again.
  asio::awaitable<void> wait_for_any() {
    auto generation = generation_open_ ? in_.ends.network_generation.wait_unseen() : never();
    auto power = power_open_ ? in_.ends.power_events.wait_ready() : never();
    auto check = check_ ? check_->wait_finished() : never();
    // The deadline may have passed since serve_one looked at it, hence the lower bound of zero.
    auto timer = (!running() && timer_deadline_)
                     ? sleep(std::max(Clock::duration::zero(), *timer_deadline_ - Clock::now()))
                     : never();
    co_await (in_.auto_check_switch.wait_unseen() || in_.config.wait_unseen() ||
              std::move(generation) || std::move(check) || in_.ends.commands.wait_ready() ||
              std::move(power) || std::move(timer));
  }

  void on_switch(std::uint8_t value) {
    // Sending the same value again must not push the deadline back.
    if (value == switch_value_) return;
    switch_value_ = value;
    const auto* s = config_.settings();
    timer_deadline_ =
        (value == 1 && s) ? deadline_after_interval(s->check_interval_secs) : std::nullopt;
  }

  // Works on the options before and after the change. Automatic checks that become possible get a
  // startup check; an interval changed from 60 to 120 restarts the timer with the full 120
  // seconds; with the same interval the old deadline stands.
  void on_config(storage::ConfigState next) {
    const auto before = options();
    config_ = std::move(next);
    const auto after = options();
    if (!after) {
      startup_pending_ = false;
      if (before) timer_deadline_.reset();
    } else if (!before) {
      startup_pending_ = true;
      timer_deadline_ = deadline_after_interval(after->interval_secs);
    } else if (before->interval_secs != after->interval_secs) {
      timer_deadline_ = deadline_after_interval(after->interval_secs);
    }
  }

  asio::awaitable<void> on_generation(std::uint64_t g) {
    // A wake with the same number means that only the connectivity level changed. After 4, a 5
    // restarts a running check, while another 4 starts one only if none is running.
    const bool changed = g != last_generation_;
    last_generation_ = g;
    const auto opts = options();
    const bool interested = opts && opts->on_network_change;
    // A running check is replaced even when checks on network change are off, since it was started
    // with the old generation.
    if (changed && (running() || interested)) {
      co_await cancel_running();
      // Replaces the state left from the old network; start_check alone would only set `checking`.
      in_.ends.status.send(ConnectionStatus{true, ConnectionState::Connecting});
      start_check(CheckTrigger::Network);
    } else if (!changed && interested && !running()) {
      start_check(CheckTrigger::Network);
    }
  }

  void on_request(CheckRequest request) {
    // A caller that has already gone starts no check; a request made without a reply sender still
    // does.
    if (request.reply && request.reply->is_closed()) return;
    std::erase_if(waiters_, [](const OneshotSender<CheckReply>& w) { return w.is_closed(); });
    if (request.reply) waiters_.push_back(std::move(*request.reply));
    // Does nothing while a check is running: the new waiter then gets that check's result.
    start_check(CheckTrigger::Manual);
  }

  void on_power() {
    const auto opts = options();
    if (opts && opts->on_wake) start_check(CheckTrigger::Power);
  }

  // Whatever the trigger, the startup check counts as done. With the deadline cleared here and set
  // again in on_check_finished, the interval runs from the end of one check to the start of the
  // next.
  void start_check(CheckTrigger trigger) {
    if (running()) return;
    startup_pending_ = false;
    timer_deadline_.reset();
    CheckInputs inputs{config_,
                       in_.ends.status,
                       std::make_shared<std::atomic<bool>>(false),
                       in_.ends.network_generation,
                       in_.ends.network_generation,
                       last_generation_,
                       trigger};
    in_.ends.status.send_modify([](ConnectionStatus& s) { s.checking = true; });
    check_.emplace(spawn_task(executor_, run_check(std::move(inputs), services_)));
  }

  void on_check_finished(Result<CheckReport, JoinError> finished) {
    Result<CheckOutcome> result = AppError::message("");
    if (finished.ok()) {
      CheckReport report = std::move(finished).value();
      log_check_report(report);
      result = std::move(report.result);
      // Turned into an error only after logging, so the log gets the report unchanged while the
      // status becomes Offline and the waiters get a failure.
      if (result.ok() && result->kind == CheckOutcome::Kind::NotOnCampus)
        result = AppError::message(result->message());
    } else {
      result = AppError::message(finished.error().text);
    }

    ConnectionState state = ConnectionState::Online;
    if (!result.ok())
      state = result.error().has(ContextKind::AuthUnconfirmed) ? ConnectionState::Unconfirmed
                                                               : ConnectionState::Offline;
    // Published before the replies, so a caller that has its answer does not read the old status.
    in_.ends.status.send(ConnectionStatus{false, state});

    const CheckReply reply = result.ok() ? CheckReply::success(result->message())
                                         : CheckReply::failure(result.error().full_form());
    for (auto& waiter : waiters_) {
      if (!waiter.is_closed()) std::move(waiter).send(reply);
    }
    waiters_.clear();

    const auto* s = config_.settings();
    timer_deadline_ =
        (s && switch_value_ == 1) ? deadline_after_interval(s->check_interval_secs) : std::nullopt;
  }

  // The running check is aborted and awaited; its result is discarded.
  asio::awaitable<void> cancel_running() {
    if (!check_) co_return;
    check_->abort();
    // Without this wait the old check could still be running when start_check launches the next
    // one.
    Result<CheckReport, JoinError> discarded = co_await check_->join();
    (void)discarded;
    check_.reset();
  }

  SchedulerInputs in_;
  CheckServices services_;
  asio::any_io_executor executor_;

  storage::ConfigState config_;
  std::uint8_t switch_value_ = 0;
  bool startup_pending_ = false;
  std::optional<Clock::time_point> timer_deadline_;
  // Kept when a check is cancelled; the next one to finish answers them.
  std::vector<OneshotSender<CheckReply>> waiters_;
  // Set from start_check until the result has been handled or the check cancelled; running() tests
  // nothing else.
  std::optional<TaskHandle<CheckReport>> check_;
  std::uint64_t last_generation_ = 0;
  bool generation_open_ = true;
  bool power_open_ = true;
};

}  // namespace

asio::awaitable<void> run_scheduler(SchedulerInputs inputs, CheckServices services) {
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  Scheduler scheduler(std::move(inputs), std::move(services), std::move(ex));
  co_await scheduler.run();
}

}  // namespace tarvo::reconnect
