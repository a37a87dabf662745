#pragma once

// The accept loop of the running instance: one connection task per client, at most a fixed
// number at once, and a new server end with a growing pause when accepting fails.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <functional>
#include <memory>

#include "core/result.h"
#include "core/watch.h"
#include "ipc/ipc_connection.h"
#include "ipc/ipc_limits.h"
#include "platform/instance_pipe.h"

namespace tarvo::ipc {

// The server end the listener waits on.
class ListeningPipe {
 public:
  virtual ~ListeningPipe() = default;
  virtual asio::awaitable<Result<platform::PipeStream>> accept() = 0;
  virtual void close() = 0;
};

// Claims the pipe's name for a new server end.
using BindPipe =
    std::function<Result<std::unique_ptr<ListeningPipe>>(const asio::any_io_executor&)>;

// The operating system's pipe.
BindPipe platform_pipe_binder();

// Runs until `stop` is on; reports failures only through the log.
asio::awaitable<void> run_ipc_listener(std::unique_ptr<ListeningPipe> pending, BindPipe bind,
                                       std::shared_ptr<const IpcHandlerMap> handlers,
                                       WatchReceiver<bool> stop, IpcListenerLimits limits);

}  // namespace tarvo::ipc
