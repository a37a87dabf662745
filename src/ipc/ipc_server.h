#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <optional>

#include "core/result.h"
#include "core/task.h"
#include "core/watch.h"
#include "ipc/ipc_connection.h"
#include "ipc/ipc_limits.h"
#include "ipc/ipc_listener.h"

namespace tarvo::ipc {

// The running instance's pipe server: its listener task and the stop signal. Destroying it
// without a shutdown also stops the listener, without waiting for it.
class IpcServer {
 public:
  // Claims the pipe's name (as PipeServer::bind does: the caller holds the instance lock) and
  // starts the listener on `executor`.
  static Result<IpcServer> start(const asio::any_io_executor& executor, IpcHandlerMap handlers,
                                 IpcListenerLimits limits = {},
                                 BindPipe bind = platform_pipe_binder());

  IpcServer(IpcServer&&) noexcept = default;
  IpcServer& operator=(IpcServer&&) noexcept = default;

  // Stops the listener and waits until it has ended; a second call only stops again.
  asio::awaitable<void> shutdown();

 private:
  IpcServer(WatchSender<bool> stop, TaskHandle<void> listener)
      : stop_signal_(std::move(stop)), listener_task_(std::move(listener)) {}

  WatchSender<bool> stop_signal_;
  std::optional<TaskHandle<void>> listener_task_;
};

}  // namespace tarvo::ipc
