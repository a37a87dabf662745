#pragma once

#include <chrono>
#include <optional>

namespace tarvo::platform {

// Offset of local time from UTC at `utc`, in seconds, or nothing when the system cannot say.
std::optional<long> local_utc_offset(std::chrono::system_clock::time_point utc);

}  // namespace tarvo::platform
