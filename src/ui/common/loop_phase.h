#pragma once

#include <cstdint>

namespace tarvo::ui {

// Where the event loop's one run is. Work posted before it starts waits in Qt's queue and runs
// once it does; only a loop that has ended can no longer run anything.
enum class LoopPhase : std::uint8_t { NotStarted, Running, Ended };

}  // namespace tarvo::ui
