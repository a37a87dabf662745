#pragma once

#include "app/reconnect/reconnect_handle.h"
#include "platform/network_status.h"
#include "platform/power_broadcast.h"

#include <memory>
#include <optional>

namespace tarvo::reconnect {

// The registered listeners; destroying it unregisters the network-status listener, then the
// resume listener.
class SystemEventWatcher {
 public:
  SystemEventWatcher(std::optional<platform::NetworkStatusWatch> network,
                     std::optional<platform::PowerBroadcastWatch> power);
  SystemEventWatcher(const SystemEventWatcher&) = delete;
  SystemEventWatcher& operator=(const SystemEventWatcher&) = delete;
  ~SystemEventWatcher();

  bool network_registered() const { return network_.has_value(); }
  bool resume_registered() const { return power_.has_value(); }

 private:
  std::optional<platform::NetworkStatusWatch> network_;
  std::optional<platform::PowerBroadcastWatch> power_;
};

// Registers the network-status listener (with a first snapshot) on the handle's
// `network_generation` and then the resume listener on its power-event queue. A listener that
// cannot be registered is logged and left out.
std::shared_ptr<SystemEventWatcher> start_reconnect_listeners(const ReconnectHandle& handle);

}  // namespace tarvo::reconnect
