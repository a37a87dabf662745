#pragma once

// The local channel between a second start and the running instance of the same user: a
// named pipe on Windows, a Unix socket in the user's runtime directory on Linux. Only byte
// transport lives here; the messages are the caller's.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"

namespace tarvo::platform {

inline constexpr char kInstanceChannelName[] = "io.dessa.tarvo";

// One connected end, on either side. Both operations honour per-operation cancellation; a
// cancelled one throws operation_aborted. Errors keep their system code and kind.
class PipeStream {
 public:
  class Impl;
  explicit PipeStream(std::unique_ptr<Impl> impl);
  PipeStream(PipeStream&& other) noexcept;
  PipeStream& operator=(PipeStream&& other) noexcept;
  ~PipeStream();

  // Reads some bytes; 0 means the peer closed its end.
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer);
  // Writes at least one byte of `data` unless it fails.
  asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> data);
  void close();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The running instance's end: owns the channel's name until it is closed or destroyed.
class PipeServer {
 public:
  class Impl;
  explicit PipeServer(std::unique_ptr<Impl> impl);
  PipeServer(PipeServer&& other) noexcept;
  PipeServer& operator=(PipeServer&& other) noexcept;
  ~PipeServer();

  // Claims the name. Only the holder of the instance lock calls it: on Linux whatever is at the
  // socket's path is removed first (a directory only when empty); on Windows a pipe of that
  // name that another server made makes it fail.
  static Result<PipeServer> bind(const asio::any_io_executor& executor);
  // Waits for the next client of this user and leaves the server ready for the one after.
  asio::awaitable<Result<PipeStream>> accept();
  // Gives the name up; later clients find no server.
  void close();

 private:
  std::unique_ptr<Impl> impl_;
};

// One attempt to reach the running instance's server.
Result<PipeStream> open_pipe_client(const asio::any_io_executor& executor);

// The server exists but takes no further client right now; worth another attempt.
bool is_pipe_busy(const AppError& error);

// Lets the server's process bring its window to the front. The error is that the server's
// process could not be identified; a value holds why the grant itself was refused, if it was.
Result<std::optional<AppError>> grant_server_foreground(PipeStream& stream);

}  // namespace tarvo::platform
