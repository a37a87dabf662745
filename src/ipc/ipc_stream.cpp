/*
 * Moves whole frames over a pipe whose reads and writes may handle only part of a buffer, by
 * looping until the count is complete. Neither direction sets a deadline; ipc_io_timeout and
 * until_deadline add one around a call.
 */
#include "ipc/ipc_stream.h"

#include <algorithm>
#include <array>

namespace tarvo::ipc {
namespace {

constexpr std::size_t kFirstReadBytes = 4096;

// Fills `buffer`; false when the stream ended first.
asio::awaitable<Result<bool>> read_exact(platform::PipeStream& pipe,
                                         std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    auto n = co_await pipe.read_some(buffer.subspan(done));
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return false;
    done += *n;
  }
  co_return true;
}

}  // namespace

AppError timed_out() { return AppError::io(IoKind::TimedOut, "deadline has elapsed"); }

AppError unexpected_eof(std::string text) {
  return AppError::io(IoKind::UnexpectedEof, std::move(text));
}

asio::awaitable<Status> write_ipc_frame(platform::PipeStream& pipe,
                                        std::span<const std::uint8_t> payload) {
  // The cast loses nothing while the payload is within kMaxIpcPayload, which is left to the
  // caller; 258 bytes are announced as 0, 0, 1, 2.
  const auto n = static_cast<std::uint32_t>(payload.size());
  const std::array<std::uint8_t, 4> length{
      static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
      static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  if (auto s = co_await write_all(pipe, length); !s) co_return s;
  co_return co_await write_all(pipe, payload);
}

asio::awaitable<Result<Bytes>> read_ipc_frame(platform::PipeStream& pipe) {
  std::array<std::uint8_t, 4> length{};
  auto got = co_await read_exact(pipe, length);
  if (!got) co_return std::move(got).error();
  if (!*got) co_return unexpected_eof();
  // Each byte is widened first, because a byte of 128 or more shifted by 24 would overflow int.
  const std::size_t n = (std::size_t{length[0]} << 24) | (std::size_t{length[1]} << 16) |
                        (std::size_t{length[2]} << 8) | std::size_t{length[3]};
  if (n > kMaxIpcPayload) co_return invalid_data("IPC frame is too large");
  // The buffer grows with the bytes that arrive, never with the length a peer announces: a
  // client that announces the most and sends little costs little.
  Bytes payload;
  std::size_t done = 0;
  while (done < n) {
    // Grows only when full and never past `n`, so no byte of a following frame is read: for 10000
    // bytes the sizes are 4096, 8192, 10000. The loop ends with the buffer exactly full.
    if (done == payload.size()) payload.resize(std::min(n, std::max(done * 2, kFirstReadBytes)));
    auto read = co_await pipe.read_some(std::span(payload).subspan(done));
    if (!read) co_return std::move(read).error();
    if (*read == 0) co_return unexpected_eof("early eof");
    done += *read;
  }
  co_return payload;
}

}  // namespace tarvo::ipc
