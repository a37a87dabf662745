#pragma once

namespace tarvo::ui {

// What a handler reports when the event loop can no longer run the task it would start.
inline constexpr const char* kLoopEnded = "The event loop was already terminated";

}  // namespace tarvo::ui
