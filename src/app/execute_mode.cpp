/*
 * Runs one check as a task of its own and races its end against an activation. The task signals
 * its end through a oneshot, while its exit byte stays in the task handle, which the caller
 * receives in both outcomes. The activation byte shared with the IPC side settles which came
 * first.
 */
#include "app/execute_mode.h"

#include "core/oneshot.h"
#include "platform/console.h"

#include <asio/experimental/awaitable_operators.hpp>

namespace tarvo {
namespace {

using namespace asio::experimental::awaitable_operators;

asio::awaitable<std::uint8_t> run_execute_command(reconnect::ReconnectHandle handle,
                                                  OneshotSender<bool> finished) {
  reconnect::CheckReply reply = co_await handle.check_now();
  platform::console_println(reply.text);
  // Sent after printing, so the reply is on the console before the waiting side sees the check as
  // finished.
  std::move(finished).send(true);
  co_return reply.ok ? 0 : 1;
}

}  // namespace

asio::awaitable<ExecuteModeResult> run_execute_mode(Runtime& runtime,
                                                    reconnect::ReconnectHandle handle,
                                                    WatchSender<std::uint8_t> activation,
                                                    WatchReceiver<std::uint8_t> activated) {
  auto [finished_tx, finished_rx] = make_oneshot<bool>();
  asio::awaitable<std::uint8_t> command =
      run_execute_command(std::move(handle), std::move(finished_tx));
  TaskHandle<std::uint8_t> check = runtime.spawn(std::move(command));

  bool finished = false;
  for (;;) {
    // An activation wins over a finished check that came at the same moment.
    if (activated.has_changed())
      co_return ExecuteModeResult{ExecuteModeResult::Kind::Activated, std::move(check)};
    if (finished) {
      // Under the watch's write lock, so an activation handled now is either seen or refused.
      const bool exiting = activation.send_if_modified([](std::uint8_t& v) {
        if (v != 0) return false;
        v = 2;
        return true;
      });
      const auto kind =
          exiting ? ExecuteModeResult::Kind::Finished : ExecuteModeResult::Kind::Activated;
      co_return ExecuteModeResult{kind, std::move(check)};
    }
    asio::awaitable<void> activation_wait = activated.wait_unseen();
    asio::awaitable<std::optional<bool>> finished_wait = finished_rx.get();
    auto which = co_await (std::move(activation_wait) || std::move(finished_wait));
    // Goes round once more instead of returning, so that an activation is looked for before the
    // exit is claimed.
    if (which.index() == 1) finished = true;
  }
}

}  // namespace tarvo
