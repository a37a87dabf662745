#pragma once

#include "app/reconnect/check_types.h"
#include "core/queue.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

namespace tarvo::reconnect {

// The sending side of the scheduler, cloned wherever the program talks to it.
struct ReconnectHandle {
  Sender<CheckRequest> commands;
  WatchSender<std::uint64_t> network_generation;
  Sender<PowerEvent> power_events;
  WatchReceiver<ConnectionStatus> status;

  // Asks for a check and waits for its result: the success or failure text, or
  // "后台任务已结束" when the scheduler is gone.
  asio::awaitable<CheckReply> check_now() const;
  // The window's retry: offered without waiting, dropped when the queue is full.
  void request_check() const;
};

// The scheduler's ends of the same channels.
struct SchedulerEnds {
  Receiver<CheckRequest> commands;
  WatchReceiver<std::uint64_t> network_generation;
  Receiver<PowerEvent> power_events;
  WatchSender<ConnectionStatus> status;
};

struct ReconnectChannels {
  ReconnectHandle handle;
  SchedulerEnds ends;
};

ReconnectChannels make_reconnect_channels();

}  // namespace tarvo::reconnect
