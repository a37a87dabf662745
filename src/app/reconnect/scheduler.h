#pragma once

#include "app/reconnect/check.h"
#include "app/reconnect/reconnect_handle.h"
#include "app/storage/config_state.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

namespace tarvo::reconnect {

struct SchedulerInputs {
  WatchReceiver<storage::ConfigState> config;
  WatchReceiver<std::uint8_t> auto_check_switch;  // 1: automatic checks allowed
  SchedulerEnds ends;
};

// Decides when to check the connection, runs one check at a time and publishes its outcome.
// Ends when the switch or the configuration watch closes or every ReconnectHandle is gone.
asio::awaitable<void> run_scheduler(SchedulerInputs inputs, CheckServices services);

}  // namespace tarvo::reconnect
