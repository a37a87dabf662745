#pragma once

#include "app/reconnect/scheduler.h"
#include "core/runtime.h"
#include "support/log_capture.h"
#include "logging/log_command.h"

#include <deque>
#include <functional>
#include <mutex>

namespace tarvo::reconnect::testing {

// What the fake login does on one call.
struct Step {
  enum class Kind { Outcome, Error, Hang, SubmitThenError, SubmitThenHang } kind;
  CheckOutcome outcome{};
  std::string error;
};

inline Step online() { return {Step::Kind::Outcome, CheckOutcome::already_online(), {}}; }
inline Step success(std::string text) {
  return {Step::Kind::Outcome, CheckOutcome::succeeded(std::move(text)), {}};
}
inline Step fails(std::string text) { return {Step::Kind::Error, {}, std::move(text)}; }
inline Step hangs() { return {Step::Kind::Hang, {}, {}}; }

// A scripted login: each call takes the next step (the last one repeats).
class FakeLogin {
 public:
  void script(std::vector<Step> steps);
  int calls() const;
  int cancelled() const;
  asio::awaitable<Result<CheckOutcome>> operator()(LoginContext context);

 private:
  mutable std::mutex mutex_;
  std::deque<Step> steps_;
  int calls_ = 0;
  int cancelled_ = 0;
};

using tarvo::test_support::take_log_records;

Settings settings_with(std::int32_t interval, bool on_network, bool on_wake);

// A scheduler on its own runtime, with the channels the program gives it.
class SchedulerRig {
 public:
  SchedulerRig(storage::ConfigState config, std::uint8_t switch_value,
               std::function<void(CheckServices&)> adjust = {});
  ~SchedulerRig();

  FakeLogin& login() { return *login_; }
  ReconnectHandle& handle() { return channels_->handle; }
  ConnectionStatus status() const { return channels_->handle.status.borrow(); }
  WatchSender<storage::ConfigState>& config() { return config_.first; }
  std::optional<WatchSender<std::uint8_t>>& auto_switch() { return switch_tx_; }

  void start();
  // Drops the rig's own handle: with no other clone left the command queue closes.
  void drop_handle() { channels_.reset(); }
  // Waits until the published status satisfies `pred`; false after `timeout`.
  bool wait_status(std::function<bool(const ConnectionStatus&)> pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(3));
  bool wait_calls(int n, std::chrono::milliseconds timeout = std::chrono::seconds(3));
  // Runs `op` on the runtime and waits for it.
  template <class T>
  T run(asio::awaitable<T> op) {
    return runtime_->block_on(std::move(op));
  }
  // Whether the scheduler task has ended within `timeout`.
  bool stopped_within(std::chrono::milliseconds timeout);
  TaskHandle<CheckReply> spawn_check_now();

 private:
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<FakeLogin> login_;
  std::optional<ReconnectChannels> channels_;
  std::pair<WatchSender<storage::ConfigState>, WatchReceiver<storage::ConfigState>> config_;
  std::optional<WatchSender<std::uint8_t>> switch_tx_;
  std::optional<WatchReceiver<std::uint8_t>> switch_rx_;
  CheckServices services_;
  std::optional<TaskHandle<void>> task_;
};

}  // namespace tarvo::reconnect::testing
