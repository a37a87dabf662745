/*
 * Starts the accept loop as a task and ends it through a watch value that turns true.
 */
#include "ipc/ipc_server.h"

namespace tarvo::ipc {

Result<IpcServer> IpcServer::start(const asio::any_io_executor& executor, IpcHandlerMap handlers,
                                   IpcListenerLimits limits, BindPipe bind) {
  // Bound before the task exists, so a name that cannot be claimed is returned to the caller; the
  // listener could only log it.
  auto first = bind(executor);
  if (!first) return std::move(first).error();
  auto [stop, stop_receiver] = make_watch(false);
  auto listener = spawn_task(
      executor, run_ipc_listener(std::move(first).value(), std::move(bind),
                                 std::make_shared<const IpcHandlerMap>(std::move(handlers)),
                                 std::move(stop_receiver), limits));
  return IpcServer(std::move(stop), std::move(listener));
}

asio::awaitable<void> IpcServer::shutdown() {
  stop_signal_.send(true);
  if (!listener_task_) co_return;
  co_await listener_task_->wait_finished();
  listener_task_.reset();
}

}  // namespace tarvo::ipc
