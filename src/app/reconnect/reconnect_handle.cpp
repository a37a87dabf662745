/*
 * Creates the channels between the scheduler and the rest of the program, and offers two ways to
 * ask for a check: one waits for the answer over a oneshot channel, the other sends a request
 * without one.
 */
#include "app/reconnect/reconnect_handle.h"

namespace tarvo::reconnect {
namespace {
constexpr const char* kSchedulerGone = "后台任务已结束";
}

asio::awaitable<CheckReply> ReconnectHandle::check_now() const {
  auto [reply_tx, reply_rx] = make_oneshot<CheckReply>();
  // The frame's own sender: past this line the coroutine does not touch the handle again.
  Sender<CheckRequest> commands_copy = commands;
  // Named, not a temporary in the co_await expression: GCC 12 destroys those twice.
  CheckRequest request{std::move(reply_tx)};
  // Waits for room when the queue is full, where request_check gives up.
  const bool queued = co_await commands_copy.send(std::move(request));
  if (!queued) co_return CheckReply::failure(kSchedulerGone);
  std::optional<CheckReply> reply = co_await reply_rx.get();
  // Queued but never answered: the scheduler dropped the reply sender, as it does with its waiters
  // when it stops.
  if (!reply) co_return CheckReply::failure(kSchedulerGone);
  co_return std::move(*reply);
}

void ReconnectHandle::request_check() const {
  Sender<CheckRequest> commands_copy = commands;
  // With no reply sender in it, the scheduler starts a check but adds no waiter.
  CheckRequest request;
  (void)commands_copy.try_send(std::move(request));
}

ReconnectChannels make_reconnect_channels() {
  auto [commands_tx, commands_rx] = make_queue<CheckRequest>(kCommandQueueCapacity);
  auto [generation_tx, generation_rx] = make_watch<std::uint64_t>(0);
  auto [power_tx, power_rx] = make_queue<PowerEvent>(kPowerQueueCapacity);
  auto [status_tx, status_rx] = make_watch<ConnectionStatus>(ConnectionStatus{});
  return {
      ReconnectHandle{std::move(commands_tx), std::move(generation_tx), std::move(power_tx),
                      std::move(status_rx)},
      SchedulerEnds{std::move(commands_rx), std::move(generation_rx), std::move(power_rx),
                    std::move(status_tx)},
  };
}

}  // namespace tarvo::reconnect
