#pragma once

#include <optional>

#include "ipc/ipc_server.h"
#include "platform/instance_lock.h"

namespace tarvo {

// What the running instance holds until its very end: the single-instance lock and the
// instance pipe server. Released by destroying it, the server first and the lock last, so
// that a new start keeps retrying until this process has let go. Code that only carries it
// along may be tested with an empty one.
struct PrimaryInstance {
  std::optional<platform::InstanceLock> lock;
  std::optional<ipc::IpcServer> server;
};

}  // namespace tarvo
