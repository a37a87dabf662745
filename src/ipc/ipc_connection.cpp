/*
 * Takes one accepted pipe through a fixed sequence: read a request, run its handler, write the
 * reply, wait for the client to close. A failure to read, encode or write ends the sequence there,
 * whereas a stop, a time-out or an unknown command becomes an Err reply that is still sent. The
 * stop watch is consulted only around the handler; the other steps are bounded by their own
 * limits.
 */
#include "ipc/ipc_connection.h"

#include <array>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ipc/ipc_stream.h"

namespace tarvo::ipc {
namespace {

using Clock = std::chrono::steady_clock;

asio::awaitable<Result<IpcRequest>> read_request(platform::PipeStream& pipe) {
  auto frame = co_await read_ipc_frame(pipe);
  if (!frame) co_return std::move(frame).error();
  co_return decode_ipc_request(*frame);
}

// Makes a ready response awaitable, so an unregistered command goes through the same race as a
// real handler.
asio::awaitable<IpcResponse> reply_now(IpcResponse response) { co_return response; }

// The handler against the stop and the time limit; the stop wins when it is already on.
asio::awaitable<IpcResponse> run_handler(IpcRequest request, const IpcHandlerMap& handlers,
                                         WatchReceiver<bool>& stop, Clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  // Checked before the lookup, so once the stop is on the handler is not even called.
  if (stop_is_on(stop)) co_return IpcResponse::err(kPrimaryExiting);
  const auto it = handlers.find(request.command);
  auto handler = it == handlers.end()
                     ? reply_now(IpcResponse::err(std::string(kUnregisteredRequest) +
                                                  std::string(ipc_command_name(request.command))))
                     : it->second(std::move(request.args));
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish decides the index: 0 handler, 1 stop, 2 timer. The others are cancelled
  // and have ended before this resumes, so their references to `stop` and `timer` stay valid.
  auto outcome =
      co_await (std::move(handler) || wait_for_stop(stop) || timer.async_wait(asio::use_awaitable));
  switch (outcome.index()) {
    case 0: co_return std::move(std::get<0>(outcome));
    case 1: co_return IpcResponse::err(kPrimaryExiting);
    default: co_return IpcResponse::err(kRequestTimedOut);
  }
}

Result<Bytes> encode_reply(const IpcResponse& reply) {
  // Checked before encoding, so no oversized buffer is built; a value of exactly the limit is
  // refused too.
  if (reply.value_size() >= kMaxIpcPayload)
    return encode_ipc_response(IpcResponse::err(kResponseTooLarge));
  auto payload = encode_ipc_response(reply);
  // InvalidData is answered as too large; any other error goes to the caller, and no reply is
  // sent.
  if (!payload && payload.error().io_kind() == IoKind::InvalidData)
    return encode_ipc_response(IpcResponse::err(kResponseTooLarge));
  return payload;
}

asio::awaitable<Status> wait_for_close(platform::PipeStream& pipe) {
  std::array<std::uint8_t, 1> byte{};
  // Zero bytes mean the client closed, which is the good ending; even one byte is an error.
  auto n = co_await pipe.read_some(byte);
  if (!n) co_return std::move(n).error();
  if (*n != 0) co_return invalid_data("unexpected data after IPC request");
  co_return Status();
}

}  // namespace

bool stop_is_on(const WatchReceiver<bool>& stop) { return stop.borrow() || stop.is_closed(); }

asio::awaitable<void> wait_for_stop(WatchReceiver<bool>& stop) {
  // The value is checked again after each change, because sending false also counts as one. A send
  // between the check and the wait is not lost, as stop_is_on() marks nothing seen.
  while (!stop_is_on(stop)) {
    const bool open = co_await stop.changed();
    if (!open) co_return;
  }
}

asio::awaitable<Status> serve_ipc_connection(platform::PipeStream pipe,
                                             std::shared_ptr<const IpcHandlerMap> handlers,
                                             WatchReceiver<bool> stop, IpcConnectionLimits limits) {
  auto request = co_await until_deadline(read_request(pipe), Clock::now() + limits.read_request);
  if (!request) co_return std::move(request).error();

  IpcResponse reply =
      co_await run_handler(std::move(request).value(), *handlers, stop, limits.handler);

  auto payload = encode_reply(reply);
  if (!payload) co_return std::move(payload).error();
  if (auto s = co_await ipc_io_timeout(write_ipc_frame(pipe, *payload), limits.write); !s)
    co_return s;

  // Returning right after the write would destroy the pipe while the client may still be reading
  // the reply.
  co_return co_await until_deadline(wait_for_close(pipe), Clock::now() + limits.close_wait);
}

}  // namespace tarvo::ipc
