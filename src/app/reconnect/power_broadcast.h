#pragma once

#include "app/reconnect/check_types.h"
#include "core/queue.h"

#include <cstdint>

namespace tarvo::reconnect {

// A system power broadcast: the automatic resume from sleep offers one message to the power-event
// queue without waiting (dropped when the queue is full or closed); every other type is ignored.
void on_power_broadcast(Sender<PowerEvent>& power_events, std::uint32_t type);

}  // namespace tarvo::reconnect
