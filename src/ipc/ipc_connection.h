#pragma once

// Serving one accepted connection: read the request, run its handler, answer, wait for the
// client to close.

#include <asio/awaitable.hpp>
#include <functional>
#include <map>
#include <memory>

#include "core/result.h"
#include "core/watch.h"
#include "ipc/ipc_limits.h"
#include "ipc/ipc_message.h"
#include "platform/instance_pipe.h"

namespace tarvo::ipc {

// Called with the request's arguments; the operation it returns may be abandoned at any
// suspension point (time limit, stop) and must release what it holds when it is. Refusals
// are Err responses. Called from several connections at once.
using IpcHandler = std::function<asio::awaitable<IpcResponse>(Bytes args)>;
using IpcHandlerMap = std::map<IpcCommand, IpcHandler>;

// The running instance's own replies.
inline constexpr const char* kUnregisteredRequest = "未注册的请求：";
inline constexpr const char* kRequestTimedOut = "进程间请求超时";
inline constexpr const char* kPrimaryExiting = "主进程正在退出";
inline constexpr const char* kResponseTooLarge = "IPC response is too large";

// Ends with the connection's failure, which nobody reports; the pipe is closed either way.
// `stop` is on once it holds true or its sender is gone.
asio::awaitable<Status> serve_ipc_connection(platform::PipeStream pipe,
                                             std::shared_ptr<const IpcHandlerMap> handlers,
                                             WatchReceiver<bool> stop,
                                             IpcConnectionLimits limits = {});

bool stop_is_on(const WatchReceiver<bool>& stop);
// Completes once the stop is on.
asio::awaitable<void> wait_for_stop(WatchReceiver<bool>& stop);

}  // namespace tarvo::ipc
