#pragma once

#include <chrono>
#include <cstddef>

namespace tarvo::ipc {

using std::chrono::milliseconds;

// Every frame read or write that has no limit of its own.
inline constexpr milliseconds kIpcIoTimeout{5000};

struct IpcClientLimits {
  milliseconds open{5000};  // all attempts together
  milliseconds open_pause{10};
  milliseconds write{kIpcIoTimeout};
  milliseconds read{35000};  // from the end of the write
};

struct IpcConnectionLimits {
  milliseconds read_request{5000};
  milliseconds handler{30000};
  milliseconds write{kIpcIoTimeout};
  milliseconds close_wait{5000};
};

struct IpcListenerLimits {
  std::size_t max_connections = 32;
  milliseconds drain{2000};
  milliseconds rebind_first_pause{250};
  milliseconds rebind_max_pause{2000};
  IpcConnectionLimits connection;
};

}  // namespace tarvo::ipc
