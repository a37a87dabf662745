#pragma once

// Frames on the instance pipe: a 4-byte big-endian length, then the payload.

#include <asio/awaitable.hpp>
#include <chrono>

#include "core/result.h"
#include "core/timers.h"
#include "ipc/ipc_limits.h"
#include "ipc/ipc_message.h"
#include "platform/instance_pipe.h"

namespace tarvo::ipc {

// Writes every byte of `data` to `stream` (anything with the pipe's `write_some`); a write that
// takes no byte ends it with IoKind::WriteZero.
template <class Stream>
asio::awaitable<Status> write_all(Stream& stream, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    auto n = co_await stream.write_some(data.subspan(done));
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return AppError::io(IoKind::WriteZero, "failed to write whole buffer");
    done += *n;
  }
  co_return Status();
}

asio::awaitable<Status> write_ipc_frame(platform::PipeStream& pipe,
                                        std::span<const std::uint8_t> payload);
asio::awaitable<Result<Bytes>> read_ipc_frame(platform::PipeStream& pipe);

AppError timed_out();
// An end of the stream where more was expected.
AppError unexpected_eof(std::string text = "unexpected end of file");

// Runs `op` until `deadline`; TimedOut when the deadline comes first, which abandons `op`.
template <class T>
asio::awaitable<Result<T>> until_deadline(asio::awaitable<Result<T>> op,
                                          std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  auto r = co_await with_timeout(std::move(op), std::max(left, decltype(left)::zero()));
  if (!r) co_return timed_out();
  co_return std::move(*r);
}

// One frame read or write under the given limit, counted from this call.
template <class T>
asio::awaitable<Result<T>> ipc_io_timeout(asio::awaitable<Result<T>> op,
                                          std::chrono::milliseconds limit = kIpcIoTimeout) {
  return until_deadline(std::move(op), std::chrono::steady_clock::now() + limit);
}

}  // namespace tarvo::ipc
