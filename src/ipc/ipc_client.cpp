/*
 * Runs the client side of one exchange as a straight sequence: open the pipe, send one request
 * frame, read one response frame, decode it. Each step returns its error at once, and the pipe, a
 * local of the coroutine, goes with it. Opening, writing and reading have separate limits.
 */
#include "ipc/ipc_client.h"

#include <asio/this_coro.hpp>

#include "core/timers.h"
#include "ipc/ipc_stream.h"
#include "logging/log.h"
#include "platform/instance_pipe.h"

namespace tarvo::ipc {
namespace {

using Clock = std::chrono::steady_clock;

asio::awaitable<Result<platform::PipeStream>> open_with_retries(const IpcClientLimits& limits) {
  const auto executor = co_await asio::this_coro::executor;
  const auto deadline = Clock::now() + limits.open;
  for (;;) {
    auto pipe = platform::open_pipe_client(executor);
    if (pipe) co_return pipe;
    const AppError& e = pipe.error();
    const bool worth_retrying = e.io_kind() == IoKind::NotFound || platform::is_pipe_busy(e);
    // Tested after an attempt, so even a zero limit gives one try.
    if (!worth_retrying || Clock::now() >= deadline) co_return std::move(pipe).error();
    co_await sleep(limits.open_pause);
  }
}

}  // namespace

asio::awaitable<Result<IpcResponse>> send_ipc_request(IpcCommand command,
                                                      const IpcClientLimits& limits) {
  auto pipe = co_await open_with_retries(limits);
  if (!pipe) co_return std::move(pipe).error();

  // Done before the request is written, so the grant is in place when the server acts on it. A
  // refusal is only logged and the request still goes out; an error ends the exchange.
  if (command == IpcCommand::Activate) {
    auto grant = platform::grant_server_foreground(*pipe);
    if (!grant) co_return std::move(grant).error();
    const std::optional<AppError>& refused = grant.value();
    if (refused) {
      log_message(LogLevel::Warn, "无法授权主进程激活前台窗口", refused->full_form(),
                  "src\\ipc\\windows", 109);
    }
  }

  auto payload = encode_ipc_request(IpcRequest{command, {}});
  if (!payload) co_return std::move(payload).error();
  auto written = co_await ipc_io_timeout(write_ipc_frame(*pipe, *payload), limits.write);
  if (!written) co_return std::move(written).error();

  // The default 35 s outlasts the connection's 30 s handler limit, so its time-out reply can still
  // arrive.
  auto frame = co_await ipc_io_timeout(read_ipc_frame(*pipe), limits.read);
  if (!frame) co_return std::move(frame).error();
  co_return decode_ipc_response(*frame);
}

}  // namespace tarvo::ipc
