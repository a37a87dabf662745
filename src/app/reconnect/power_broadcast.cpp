/*
 * Lets only the automatic resume through from the system's power broadcasts to the scheduler's
 * queue.
 */
#include "app/reconnect/power_broadcast.h"

#include "platform/power_broadcast.h"

namespace tarvo::reconnect {

void on_power_broadcast(Sender<PowerEvent>& power_events, std::uint32_t type) {
  if (type != platform::kPowerResumeAutomatic) return;
  (void)power_events.try_send(PowerEvent{});
}

}  // namespace tarvo::reconnect
