#pragma once

// The single-instance start: the first process of a user becomes the running instance and
// serves later starts over the instance pipe; a later start hands its command over and ends.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "app/primary_instance.h"
#include "app/reconnect/check_types.h"
#include "cli/command_line.h"
#include "core/result.h"
#include "core/watch.h"
#include "ipc/ipc_connection.h"
#include "ipc/ipc_limits.h"

namespace tarvo {

using reconnect::CheckReply;
using CheckNow = std::function<asio::awaitable<CheckReply>()>;

// The watch that asks the window to show itself: 0 none yet, 1 show (every send counts),
// 2 the running instance is exiting.
using ActivationSender = WatchSender<std::uint8_t>;

class ActivateHandler {
 public:
  explicit ActivateHandler(ActivationSender activation) : activation_(std::move(activation)) {}
  asio::awaitable<ipc::IpcResponse> call(ipc::Bytes args) const;

 private:
  ActivationSender activation_;
};

class ExecuteHandler {
 public:
  explicit ExecuteHandler(CheckNow check_now) : check_now_(std::move(check_now)) {}
  // Takes as long as the check; the server's handler limit applies.
  asio::awaitable<ipc::IpcResponse> call(ipc::Bytes args) const;

 private:
  CheckNow check_now_;
};

struct LaunchLimits {
  std::chrono::milliseconds retry_for{10000};  // from the first attempt
  std::chrono::milliseconds retry_pause{50};
  ipc::IpcClientLimits client;
  ipc::IpcListenerLimits listener;
};

// The running instance, or a later start's exit code.
using LaunchOutcome = std::variant<PrimaryInstance, std::uint8_t>;

// Runs on the network runtime, whose executor also carries the pipe server.
asio::awaitable<Result<LaunchOutcome>> launch_single_instance(LaunchMode mode, CheckNow check_now,
                                                              ActivationSender activation,
                                                              LaunchLimits limits = {});

}  // namespace tarvo
