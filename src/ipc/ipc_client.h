#pragma once

#include <asio/awaitable.hpp>

#include "core/result.h"
#include "ipc/ipc_limits.h"
#include "ipc/ipc_message.h"

namespace tarvo::ipc {

// One whole exchange with the running instance: connect (retrying while the pipe is absent
// or busy), send `command` with empty arguments, read and decode the one response. Failures
// keep their I/O kinds, which the caller's retry depends on; an Err response is a response.
asio::awaitable<Result<IpcResponse>> send_ipc_request(IpcCommand command,
                                                      const IpcClientLimits& limits = {});

}  // namespace tarvo::ipc
